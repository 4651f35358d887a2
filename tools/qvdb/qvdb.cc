// qvdb: builds, checks, extracts and shows the DATABASE.QV that qrvn reads,
// previews the bulletins it writes or makes web pages of them, and shows how
// it reads a QRVN.CFG. It runs qrvn's own modules, so what it reports is what
// qrvn does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvdb_commands.h"
#include "standard_streams.h"

// The commands, in the order the overview lists them; each is defined in
// its own file. A new command is one line in each list and its file.
extern const Command kBuildCommand;
extern const Command kCheckCommand;
extern const Command kExtractCommand;
extern const Command kRepairCommand;
extern const Command kShowCommand;
extern const Command kPreviewCommand;
extern const Command kHtmlCommand;
extern const Command kConfigCommand;
extern const Command kPublishCommand;

namespace {

const Command* const kCommands[] = {
    &kBuildCommand,   &kCheckCommand, &kExtractCommand, &kRepairCommand,  &kShowCommand,
    &kPreviewCommand, &kHtmlCommand,  &kConfigCommand,  &kPublishCommand,
};

// The column where the overview's summaries start; a longer usage puts its
// summary on the next line.
constexpr int kSummaryColumn = 39;

void print_overview(FILE* stream) {
  fputs("usage: qvdb COMMAND [ARGUMENTS]\n", stream);
  for (const Command* command : kCommands) {
    int width = fprintf(stream, "  qvdb %s %s", command->name, command->synopsis);
    if (width >= kSummaryColumn) {
      fputc('\n', stream);
      width = 0;
    }
    fprintf(stream, "%*s%s\n", kSummaryColumn - width, "", command->summary);
  }
  fputs(
      "  qvdb COMMAND --help                  the usage of one command\n"
      "  qvdb --version                       the version of qvdb\n",
      stream);
}

bool is_help(const char* arg) { return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0; }

// Built with -fno-exceptions, a failed allocation would otherwise abort
// with a core dump and no word of why.
void out_of_memory() {
  fputs("qvdb: out of memory\n", stderr);
  exit(1);
}

// Runs the command named on the command line; returns its exit status.
int run_command(int argc, char** argv) {
  if (argc >= 2 && (strcmp(argv[1], "help") == 0 || is_help(argv[1]))) {
    print_overview(stdout);
    return 0;
  }
  if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
    printf("qvdb %s\n", QVDB_VERSION);
    return 0;
  }
  for (const Command* command : kCommands) {
    if (argc < 2 || strcmp(argv[1], command->name) != 0) continue;
    for (int i = 2; i < argc; ++i) {
      if (!is_help(argv[i])) continue;
      print_command_help(*command, stdout);
      return 0;
    }
    return command->run(argc - 1, argv + 1);
  }
  if (argc >= 2) fprintf(stderr, "qvdb: unknown command '%s'\n", argv[1]);
  print_overview(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_memory);
  // What a command prints is its result (a part, a report, the "Built"
  // line of a file it wrote): a pipe whose reader has gone fails the
  // command with one line, never a silent death or a success.
  prepare_standard_streams();
  int status = run_command(argc, argv);
  if (!finish_standard_output("qvdb: cannot write to standard output") && status != 2) status = 1;
  return status;
}
