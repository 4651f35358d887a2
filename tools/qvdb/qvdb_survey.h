// Every part of a database as qrvn's own locator finds it (all of them at
// once, database_scan), and the faults that what it finds can show: a part
// not found, found out of order, over capacity, cut off by the end of the
// data, started at a false match, or ended early; and the numbers past the
// parts the database holds. qvdb check reports them; qvdb extract names
// what it cannot carry over with the same lines.
#ifndef QVDB_SURVEY_H
#define QVDB_SURVEY_H

#include <cstddef>
#include <string>
#include <vector>

#include "qvdb_files.h"
#include "numbering.h"
#include "qvdb_locate.h"

// The most text a survey keeps for qvdb extract, counted in the raw bytes
// the texts span (CRs too, which are walked over but not kept). The texts
// of a sound database come to about its size (a text that runs on past
// the next part's marker holds that part's text too), while those of a
// damaged one can overlap and each run to the end of the data: 455 times
// its size.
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
  // The database holds parts 1 to held: kLastPart, unless its last line is
  // the marker that ends a smaller number of parts, at last_marker_at.
  int held = kLastPart;
  long last_marker_at = -1;
  bool any_found = false;  // qrvn's search finds some part in it
};

// Locates every part 1 to kLastPart in survey.bytes, all of them together
// in a few passes (scan_parts), and lists the faults of the parts it holds
// and the numbers it does not hold. The texts are kept in survey.parts
// only when `keep_texts` and when they span at most kMaxKeptTextBytes;
// false, with no text kept and the survey left unfinished, when they would
// come to more.
bool survey_database(Survey& survey, bool keep_texts);

// True when no problem names a part of volume v (an index of kVolumes):
// qrvn shows every part of it whole.
bool volume_complete(const Survey& survey, int v);

#endif
