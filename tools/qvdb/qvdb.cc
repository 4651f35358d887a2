// qvdb: builds, checks, extracts and shows the DATABASE.QV that qrvn reads,
// and previews the bulletins it writes or makes web pages of them. It runs qrvn's own modules, so what it
// reports is what qrvn does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvdb_commands.h"

namespace {

constexpr const char* kUsage =
    "usage: qvdb COMMAND [ARGUMENTS]\n"
    "  qvdb build SOURCE -o DATABASE.QV [--cp437] [--cycle]\n"
    "                                       make a database from a text file\n"
    "  qvdb check [DATABASE.QV]             find every part as qrvn does\n"
    "  qvdb extract [DATABASE.QV] -o SOURCE [--cp437]\n"
    "                                       write a database back as a source\n"
    "  qvdb show N [DATABASE.QV]            print part N as qrvn extracts it\n"
    "  qvdb preview BULLETIN [-o FILE.png]  show a bulletin as a caller sees it\n"
    "  qvdb html BULLETIN -o PAGE.html [--fragment]\n"
    "                                       make a web page of a bulletin\n"
    "  qvdb COMMAND --help                  the usage of one command\n"
    "  qvdb --version                       the version of qvdb\n";

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

const Command kCommands[] = {
    {"build", qvdb_build, kBuildUsage},
    {"check", qvdb_check, kCheckUsage},
    {"extract", qvdb_extract, kExtractUsage},
    {"show", qvdb_show, kShowUsage},
    {"preview", qvdb_preview, kPreviewUsage},
    {"html", qvdb_html, kHtmlUsage},
};

bool is_help(const char* arg) { return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0; }

// Built with -fno-exceptions, a failed allocation would otherwise abort
// with a core dump and no word of why.
void out_of_memory() {
  fputs("qvdb: out of memory\n", stderr);
  exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_memory);
  if (argc >= 2 && (strcmp(argv[1], "help") == 0 || is_help(argv[1]))) {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
    printf("qvdb %s\n", QVDB_VERSION);
    return 0;
  }
  for (const Command& command : kCommands) {
    if (argc < 2 || strcmp(argv[1], command.name) != 0) continue;
    for (int i = 2; i < argc; ++i) {
      if (!is_help(argv[i])) continue;
      fputs(command.usage, stdout);
      return 0;
    }
    return command.run(argc - 1, argv + 1);
  }
  if (argc >= 2) fprintf(stderr, "qvdb: unknown command '%s'\n", argv[1]);
  fputs(kUsage, stderr);
  return 2;
}
