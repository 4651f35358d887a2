// qvdb build: a database from a source file of parts separated by lines
// holding a lone "%". Nothing is written unless every part is found and
// extracted whole by qrvn's locator.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database_builder.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"

// Turns a source text into a database held in memory and puts it on disk as the last step.
// qvdb_build takes the paths from parse_args, reads the whole source, has parse_database_source
// split it into texts and build_database lay those out. Both stages report into one list of
// problems, and a failure of either ends the command before the output is touched. The exit status
// is 2 for a bad command line, 1 for a failure and 0 once the database is in place.
const char* const kBuildUsage =
    "usage: qvdb build SOURCE -o DATABASE.QV [--cp437] [--cycle]\n"
    "Lays out a database from SOURCE, a text file of parts separated by lines\n"
    "holding a lone \"%\", part 1 first, and proves it with qrvn's own search.\n"
    "  -o DATABASE.QV  the database to write; an old one is replaced only once\n"
    "                  the new one is complete, and never when it is SOURCE\n"
    "  --cp437         SOURCE is in code page 437 rather than UTF-8\n"
    "  --cycle         repeat the parts in order until every part number that\n"
    "                  qrvn can draw holds one\n";

namespace {


struct BuildArgs {
  // Both paths point into argv; null means not given yet, which is how parse_args refuses a second
  // one.
  const char* source = nullptr;
  const char* output = nullptr;
  bool cp437 = false;
};

bool parse_args(int argc, char** argv, BuildArgs& args) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc || args.output != nullptr) return false;
      args.output = argv[++i];
    } else if (strcmp(argv[i], "--cp437") == 0) {
      args.cp437 = true;
    } else if (args.source == nullptr && argv[i][0] != '-' && argv[i][0] != '\0') {
      args.source = argv[i];
    } else {
      return false;
    }
  }
  return args.source != nullptr && args.output != nullptr;
}

}  // namespace

int qvdb_build(int argc, char** argv) {
  BuildArgs args;
  if (!parse_args(argc, argv, args)) {
    fputs(kBuildUsage, stderr);
    return 2;
  }
  // This has to come before the write at the end, which would put the database in the place of its
  // own source.
  if (qvdb_refuse_same_file(args.source, args.output)) return 1;
  std::string bytes;
  int error = 0;
  if (!qvdb_read_file(args.source, bytes, error)) {
    qvdb_report_read_error(args.source, error);
    return 1;
  }
  DatabaseSource source;
  std::vector<BuildProblem> problems;
  std::string database;
  // The || keeps build_database from running on a source that did not parse, so source.texts is
  // complete whenever it is laid out.
  if (!parse_database_source(bytes, args.cp437, source, problems) ||
      !build_database(source.texts, database, problems)) {
    for (const BuildProblem& problem : problems) {
      // A problem with part 0 gets a space after the colon; the text of the others follows the
      // colon directly.
      fprintf(stderr, "%s:%s%s\n", args.source, problem.part == 0 ? " " : "",
              format_problem(problem, &source).c_str());
    }
    fprintf(stderr, "qvdb: %zu problem%s in %s; %s not written\n", problems.size(),
            problems.size() == 1 ? "" : "s", args.source, args.output);
    return 1;
  }
  if (!qvdb_replace_file(args.output, database, error)) {
    fprintf(stderr, "qvdb: cannot write %s: %s\n", args.output, strerror(error));
    return 1;
  }
  printf("Built %s: %zu parts, %zu bytes.\n", args.output, source.texts.size(), database.size());
  return 0;
}
