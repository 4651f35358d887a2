// Every part of a database located by qrvn's own locator, and the faults
// that what it finds can show: a part not found, found out of order, over
// capacity, cut off by the end of the data, started at a false match, or
// ended early. qvdb check reports them; qvdb extract names what it cannot
// carry over with the same lines.
#ifndef QVDB_SURVEY_H
#define QVDB_SURVEY_H

#include <cstddef>
#include <string>
#include <vector>

#include "qvdb_files.h"
#include "qvdb_locate.h"

// The most text a survey keeps for qvdb extract. The texts of a sound
// database come to about its size (a text that runs on past the next
// part's marker holds that part's text too), while those of a damaged one
// can overlap and each run to the end of the data: 455 times its size.
constexpr size_t kMaxKeptTextBytes = 4 * kMaxInputBytes;

struct PartFault {
  int first;         // the part it names, or the first of a run of parts
  int last;          // the last of the run (first for one part)
  std::string line;  // "part N: ..." as check prints it
};

struct Survey {
  std::string bytes;  // the database
  // By part number, 1 to kLastPart ([0] unused). The texts are empty
  // unless kept.
  std::vector<Extraction> parts;
  std::vector<bool> in_order;  // found, and not among those out of order
  std::vector<long> marker_at; // raw offset of the accepted marker's first digit
  std::vector<long> end_at;    // raw offset of the end marker's first digit
  std::vector<PartFault> problems;  // sorted by part
};

// Locates every part 1 to kLastPart in survey.bytes. Each text is looked
// at as soon as it is copied, and kept in survey.parts only when
// `keep_texts` and while the texts kept come to at most kMaxKeptTextBytes.
// False, with every text dropped and the survey left unfinished, when they
// would come to more.
bool survey_database(Survey& survey, bool keep_texts);

// True when no problem names a part of volume v (an index of kVolumes):
// qrvn shows every part of it whole.
bool volume_complete(const Survey& survey, int v);

#endif
