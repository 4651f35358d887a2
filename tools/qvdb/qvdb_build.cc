// qvdb build: a database from a source file of parts separated by lines
// holding a lone "%". Nothing is written unless every part is found and
// extracted whole by qrvn's locator; every problem of the source is found
// in one pass.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database_builder.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"
#include "qvdb_problems.h"

namespace {

struct BuildArgs {
  const char* source = nullptr;
  const char* output = nullptr;
  bool cp437 = false;
  bool cycle = false;
};

// "1 part", "3 parts".
std::string counted(size_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// "part 7", "part 4 to 455": how qvdb words a run of part numbers.
std::string part_range(int first, int last) {
  std::string range = "part " + std::to_string(first);
  if (last != first) range += " to " + std::to_string(last);
  return range;
}

// A database of fewer parts than the volumes hold is built, but qrvn fails
// on the nights it draws a number it does not hold.
void warn_missing(const char* output, int parts) {
  if (parts >= kLastPart) return;
  bool one = parts + 1 == kLastPart;
  fprintf(stderr,
          "qvdb: warning: %s missing from %s: a qrvn run that draws %s ends with status 1 and "
          "makes no bulletin, and a sequential run moves its counter on all the same\n",
          part_range(parts + 1, kLastPart).c_str(), output, one ? "it" : "one of them");
  fprintf(stderr,
          "qvdb: to fill %s, build with --cycle (the parts repeat in order) or add parts; "
          "or keep only complete volumes in play\n",
          one ? "it" : "them");
}


int run_build(int argc, char** argv) {
  BuildArgs args;
  if (!read_arguments(argc, argv,
                      {positional("SOURCE", &args.source, true),
                       with_value("-o", "DATABASE.QV", &args.output, true),
                       flag("--cp437", &args.cp437), flag("--cycle", &args.cycle)})) {
    return 2;
  }
  std::string bytes;
  if (!qvdb_read_input(args.source, args.output, bytes)) return 1;
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  bool parsed = parse_database_source(bytes, args.cp437, source, problems);
  size_t given = source.texts.size();
  // Before the parts repeat, so that each line is warned of once.
  check_line_widths(source.texts, warnings);
  if (args.cycle) cycle_parts(source, kLastPart);
  std::string database;
  bool built = build_database(source.texts, database, problems);
  qvdb_list_problems(args.source, source, warnings, "warning");
  if (!parsed || !built) {
    qvdb_list_problems(args.source, source, problems, "problem");
    fprintf(stderr, "qvdb: %s in %s; %s not written\n", counted(problems.count, "problem").c_str(),
            args.source, args.output);
    return 1;
  }
  int error = 0;
  if (!qvdb_replace_file(args.output, database, error)) {
    qvdb_report_write_error(args.output, error);
    return 1;
  }
  std::string parts = counted(source.texts.size(), "part");
  if (source.texts.size() > given) parts += " (" + std::to_string(given) + " given, repeated in order)";
  printf("Built %s: %s, %s.\n", args.output, parts.c_str(), counted(database.size(), "byte").c_str());
  if (!args.cycle) warn_missing(args.output, static_cast<int>(given));
  return 0;
}

}  // namespace

extern const Command kBuildCommand = {
    "build", "SOURCE -o DATABASE.QV [--cp437] [--cycle]", "make a database from a text file",
    "Lays out a database from SOURCE, a text file of parts separated by lines\n"
    "holding a lone \"%\", part 1 first, and proves it with qrvn's own search.\n"
    "  -o DATABASE.QV  the database to write; an old one is replaced only once\n"
    "                  the new one is complete, and never when it is SOURCE\n"
    "  --cp437         SOURCE is in code page 437 rather than UTF-8\n"
    "  --cycle         repeat the parts in order until every part number that\n"
    "                  qrvn can draw holds one\n",
    run_build};
