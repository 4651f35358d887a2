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

namespace {

constexpr const char* kUsage = "usage: qvdb build SOURCE -o DATABASE.QV [--cp437]\n";

struct BuildArgs {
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
    fputs(kUsage, stderr);
    return 2;
  }
  std::string bytes;
  int error = 0;
  if (!qvdb_read_file(args.source, bytes, error)) {
    fprintf(stderr, "qvdb: cannot read %s: %s\n", args.source, strerror(error));
    return 1;
  }
  DatabaseSource source;
  std::vector<BuildProblem> problems;
  std::string database;
  if (!parse_database_source(bytes, args.cp437, source, problems) ||
      !build_database(source.texts, database, problems)) {
    for (const BuildProblem& problem : problems) {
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
