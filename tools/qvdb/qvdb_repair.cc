// qvdb repair: a database that a transfer damaged (its carriage returns
// dropped or doubled, a Ctrl-Z added) built again from its texts, which the
// damage leaves as they were: extract and build in one step.
#include <cstdio>
#include <string>
#include <vector>

#include "database_builder.h"
#include "database_transfer.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"

namespace {

// Works in memory until its last step, so a database that cannot be read back or built again
// leaves an earlier REPAIRED.QV as it was. Returns 2 for wrong arguments, 1 when a step fails and
// 0 once the file is written.
int run_repair(int argc, char** argv) {
  const char* path = "DATABASE.QV";
  const char* output = nullptr;
  if (!read_arguments(argc, argv,
                      {positional("DATABASE.QV", &path, false),
                       with_value("-o", "REPAIRED.QV", &output, true)})) {
    return 2;
  }
  if (qvdb_refuse_same_file(path, output)) return 1;
  std::string bytes;
  if (!qvdb_read_input(path, output, bytes)) return 1;
  // The damage found is only printed and decides nothing: a database with none goes through the
  // same steps.
  for (const std::string& line : describe_transfer_damage(find_transfer_damage(bytes))) {
    printf("%s: %s\n", path, line.c_str());
  }
  std::vector<std::string> texts = recover_texts(bytes);
  // Stopping on an empty list keeps a database without parts from being built and replacing the
  // output.
  if (texts.empty()) {
    fprintf(stderr,
            "qvdb: no part of %s can be read back, even as qrvn reads it without its "
            "carriage returns; qvdb check names what is wrong\n",
            path);
    return 1;
  }
  std::string database;
  BuildProblems problems;
  // Texts that were read back can still fail to build. Only their problem count is printed here,
  // since the problems concern a source that the user does not have yet.
  if (!build_database(texts, database, problems)) {
    fprintf(stderr,
            "qvdb: the %zu texts read back from %s do not build again (%zu problems); qvdb "
            "extract writes them to a source that qvdb build names them in\n",
            texts.size(), path, problems.count);
    return 1;
  }
  // The summary follows the write, so it is printed only when the output is in place.
  if (!qvdb_write_output(output, database)) return 1;
  printf("Repaired %s: %zu part%s, %zu bytes, in %s.\n", path, texts.size(),
         texts.size() == 1 ? "" : "s", database.size(), output);
  return 0;
}

}  // namespace

extern const Command kRepairCommand = {
    "repair", "[DATABASE.QV] -o REPAIRED.QV", "build a damaged copy of a database again",
    "Reads the texts of DATABASE.QV (./DATABASE.QV when none is named) as qrvn\n"
    "reads them, whatever a transfer did to its carriage returns (a copy in\n"
    "text mode drops them or adds one before each, and qrvn's seek offsets\n"
    "count them) or its end (a Ctrl-Z), and lays them out again in\n"
    "REPAIRED.QV, as qvdb build would from the source qvdb extract writes.\n"
    "REPAIRED.QV is never DATABASE.QV itself.\n",
    run_repair};
