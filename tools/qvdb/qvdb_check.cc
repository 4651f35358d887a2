// qvdb check: finds every part 1-455 of a database as qrvn's locator does,
// reports each part that qrvn would not show whole and the numbers the
// database does not hold, and says which volumes qrvn shows whole, so that
// the others can be taken out of play.
#include <cstdio>
#include <string>

#include "database_transfer.h"
#include "locator.h"
#include "numbering.h"
#include "qvdb_commands.h"
#include "qvdb_files.h"
#include "qvdb_problems.h"
#include "qvdb_survey.h"

namespace {

// One line per volume, then how to keep only the complete ones in play.
void print_volumes(const Survey& survey) {
  std::string flags;
  std::string options;
  int complete = 0;
  for (int v = 0; v < kVolumeCount; ++v) {
    bool whole = volume_complete(survey, v);
    printf("volume %d (part %d to %d): %s\n", v + 1, kVolumes[v].first, kVolumes[v].last,
           whole ? "complete" : "not complete");
    if (whole) {
      ++complete;
      continue;
    }
    flags += std::string(flags.empty() ? "" : " and ") + kVolumes[v].field;
    options += std::string(" ") + kVolumes[v].options[0];
  }
  if (complete == 0) {
    printf("no volume is complete: qrvn meets parts it cannot show whichever are in play\n");
    return;
  }
  printf("to keep only the complete volumes in play: set %s to 0 in QRVN.CFG, or run qrvn%s\n",
         flags.c_str(), options.c_str());
}

int run_check(int argc, char** argv) {
  const char* path = kDatabaseFileName;
  if (!read_arguments(argc, argv, {positional(kDatabaseFileName, &path, false)})) return 2;
  Survey survey;
  if (!qvdb_read_input(path, nullptr, survey.bytes)) return 1;
  survey_database(survey, false);
  // What a transfer did to it, said first: it explains the faults below.
  TransferDamage damage = find_transfer_damage(survey.bytes);
  for (const std::string& line : describe_transfer_damage(damage)) {
    printf("%s: %s\n", path, line.c_str());
  }
  if (offsets_moved(damage) && !survey.problems.empty()) {
    printf(
        "%s: copy it again in binary mode, or rebuild it from its texts: qvdb repair %s -o "
        "REPAIRED.QV\n",
        path, path);
  }
  // A file in which qrvn finds no part at all is some other file: the list
  // of its 455 numbers would say nothing more.
  if (!survey.any_found) {
    printf("%s: qrvn finds no part marker in it: it does not look like a database\n", path);
    return 1;
  }
  for (const PartFault& problem : survey.problems) printf("%s\n", problem.line.c_str());
  if (survey.problems.empty()) {
    printf("%s: all %d parts sound\n", path, kLastPart);
    return 0;
  }
  print_volumes(survey);
  printf("%s: %s in %d parts\n", path, counted(survey.problems.size(), "problem").c_str(),
         kLastPart);
  return 1;
}

}  // namespace

extern const Command kCheckCommand = {
    "check", "[DATABASE.QV]", "find every part as qrvn does",
    "Runs qrvn's search for every part of DATABASE.QV (./DATABASE.QV when none\n"
    "is named), prints one line per part that qrvn would not show whole and\n"
    "one for the numbers the database does not hold, and says which volumes\n"
    "qrvn shows whole.\n",
    run_check};
