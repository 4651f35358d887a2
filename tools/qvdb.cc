// qvdb: builds, checks and shows the DATABASE.QV that qrvn reads, and
// previews the bulletins it writes. It runs qrvn's own modules, so what it
// reports is what qrvn does.
#include <cstdio>
#include <cstring>

#include "qvdb_commands.h"

namespace {

constexpr const char* kUsage =
    "usage: qvdb COMMAND [ARGUMENTS]\n"
    "  qvdb build SOURCE -o DATABASE.QV [--cp437]   make a database from a text file\n"
    "  qvdb check [DATABASE.QV]                     find every part as qrvn does\n"
    "  qvdb extract [DATABASE.QV] -o SOURCE [--cp437]\n"
    "                                               write a database back as a source\n"
    "  qvdb show N [DATABASE.QV]                    print part N as qrvn extracts it\n"
    "  qvdb preview BULLETIN [-o FILE.png]          show a bulletin as a caller sees it\n"
    "  qvdb html BULLETIN -o PAGE.html [--fragment] make a web page of a bulletin\n";

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"build", qvdb_build},
    {"check", qvdb_check},
    {"extract", qvdb_extract},
    {"show", qvdb_show},
    {"preview", qvdb_preview},
    {"html", qvdb_html},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (strcmp(argv[1], "help") == 0 || strcmp(argv[1], "--help") == 0 ||
                    strcmp(argv[1], "-h") == 0)) {
    fputs(kUsage, stdout);
    return 0;
  }
  for (const Command& command : kCommands) {
    if (argc >= 2 && strcmp(argv[1], command.name) == 0) return command.run(argc - 1, argv + 1);
  }
  if (argc >= 2) fprintf(stderr, "qvdb: unknown command '%s'\n", argv[1]);
  fputs(kUsage, stderr);
  return 2;
}
