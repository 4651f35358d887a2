// qvdb check: runs qrvn's locator for every part 1-455 of a database and
// reports each part that qrvn would not show whole.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "database_builder.h"
#include "database_verify.h"
#include "qvdb_commands.h"
#include "qvdb_extract.h"
#include "qvdb_files.h"
#include "records.h"
#include "selection.h"

// Judges a database by extracting its parts one at a time with the locator and looking at what
// comes back. Each text is examined by text_problems as soon as it is extracted and then dropped,
// while the found flags and start offsets stay in a table indexed by part number. Once the table
// is full, not_found and out_of_order compare the parts with each other. The lines of all three
// are merged by part number and printed, and the exit status is 0 only when there are none.
const char* const kCheckUsage =
    "usage: qvdb check [DATABASE.QV]\n"
    "Runs qrvn's search for every part of DATABASE.QV (./DATABASE.QV when none\n"
    "is named) and prints one line per part that qrvn would not show whole.\n";

namespace {


// One output line and the part it is sorted under; for a run of missing parts that is the first of
// the run.
struct Problem {
  int part;
  std::string line;
};

std::string part_name(int part) { return "part " + std::to_string(part); }

void not_found(const std::vector<Extraction>& parts, std::vector<Problem>& problems) {
  for (int n = 1; n <= kMaxParts; ++n) {
    if (parts[static_cast<size_t>(n)].found) continue;
    // A run of missing parts makes one line: with 3, 4 and 5 missing, last stops at 5, the line
    // reads "part 3 to 5: not found", and the search goes on at 6. Testing last against kMaxParts
    // first keeps the look ahead inside the table.
    int last = n;
    while (last < kMaxParts && !parts[static_cast<size_t>(last) + 1].found) ++last;
    std::string which = last == n ? part_name(n)
                                  : "part " + std::to_string(n) + " to " + std::to_string(last);
    problems.push_back({n, which + ": not found"});
    n = last;
  }
}

// True when the text offsets of a and b contradict their numbers, whichever is passed first. Equal
// offsets count as inverted too, since two parts cannot share one start.
bool inverted(const std::vector<Extraction>& parts, int a, int b) {
  long start_a = parts[static_cast<size_t>(a)].start;
  long start_b = parts[static_cast<size_t>(b)].start;
  return a < b ? start_a >= start_b : start_a <= start_b;
}

// The parts found out of order: the fewest that, left out, leave the rest in
// ascending order, taken greedily by how many others each one crosses.
void out_of_order(const std::vector<Extraction>& parts, std::vector<Problem>& problems) {
  std::vector<int> in_order;
  for (int n = 1; n <= kMaxParts; ++n) {
    if (parts[static_cast<size_t>(n)].found) in_order.push_back(n);
  }
  // Each round drops the part that crosses the most others, the lowest number on a tie, until no
  // pair is inverted. With parts 1 to 4 starting at 100, 500, 200 and 300, part 2 crosses both 3
  // and 4, so it alone is reported and 1, 3, 4 remain.
  for (;;) {
    int worst = 0;
    int worst_count = 0;
    for (int a : in_order) {
      int count = 0;
      for (int b : in_order) count += a != b && inverted(parts, a, b);
      if (count > worst_count) {
        worst = a;
        worst_count = count;
      }
    }
    if (worst_count == 0) return;
    std::vector<int> rest;
    int before = 0;
    int after = 0;
    for (int n : in_order) {
      if (n < worst) before = n;
      if (n > worst && after == 0) after = n;
      if (n != worst) rest.push_back(n);
    }
    // The line names a neighbour still in the list, preferably the next part if it is crossed,
    // else the one before. In the example above it says that part 2 at byte 500 is after part 3
    // (byte 200). A worst part crosses at least one other, so one of the two neighbours exists.
    int neighbour = after != 0 && inverted(parts, worst, after) ? after : before;
    if (neighbour == 0) neighbour = after;
    long start = parts[static_cast<size_t>(worst)].start;
    long other = parts[static_cast<size_t>(neighbour)].start;
    std::string where = start == other ? "at the same place as" : start > other ? "after" : "before";
    problems.push_back({worst, part_name(worst) + ": found out of order: its text starts at byte " +
                                   std::to_string(start) + ", " + where + " " +
                                   part_name(neighbour) + " (byte " + std::to_string(other) +
                                   ")"});
    in_order = rest;
  }
}

// The problems of one part's text, found as soon as it is extracted: the
// texts of a damaged database can overlap and each run to its end, so
// holding every text at once would cost the database's size for every part.
void text_problems(int n, const Extraction& part, std::vector<Problem>& problems) {
  if (!part.found) return;
  if (!part.ended) {
    int end = end_marker_number(static_cast<int16_t>(n));
    problems.push_back({n, part_name(n) + ": the data ends before its end marker " +
                               std::to_string(end)});
  }
  size_t at = find_own_marker(part.text, n);
  if (at != std::string::npos) {
    size_t line_start = part.text.rfind('\n', at == 0 ? 0 : at - 1);
    line_start = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
    size_t line = 1;
    for (size_t i = 0; i < line_start; ++i) line += part.text[i] == '\n';
    problems.push_back({n, part_name(n) + ": its text holds its own marker " +
                               std::to_string(n) + " at line " + std::to_string(line) +
                               ", column " + std::to_string(at - line_start + 1) +
                               ": the search stopped at a false match"});
  }
  if (part.text.size() > kTextCapacity) {
    problems.push_back({n, part_name(n) + ": its text of " + std::to_string(part.text.size()) +
                               " bytes is over the capacity of " +
                               std::to_string(kTextCapacity)});
  }
}

}  // namespace

int qvdb_check(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    fputs(kCheckUsage, stderr);
    return 2;
  }
  const char* path = argc == 2 ? argv[1] : "DATABASE.QV";
  std::string bytes;
  int error = 0;
  if (!qvdb_read_file(path, bytes, error)) {
    qvdb_report_read_error(path, error);
    return 1;
  }
  auto reader = std::make_unique<DosReader>();
  std::vector<Extraction> parts(static_cast<size_t>(kMaxParts) + 1);
  std::vector<Problem> text_lines;
  for (int n = 1; n <= kMaxParts; ++n) {
    Extraction& part = parts[static_cast<size_t>(n)];
    // The reader is opened afresh for each part, so that no search depends on where the one before
    // it stopped.
    dos_reader_open_memory(*reader, bytes.data(), bytes.size());
    part = extract_part(*reader, static_cast<int16_t>(n));
    text_problems(n, part, text_lines);
    // Swapping with an empty string gives the memory back, which clear() need not do; found and
    // start stay for the checks below.
    std::string().swap(part.text);
  }
  std::vector<Problem> problems;
  not_found(parts, problems);
  out_of_order(parts, problems);
  problems.insert(problems.end(), text_lines.begin(), text_lines.end());
  // The sort must be stable: lines of the same part keep the order they were added in, with order
  // faults ahead of text faults.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const Problem& a, const Problem& b) { return a.part < b.part; });
  for (const Problem& problem : problems) printf("%s\n", problem.line.c_str());
  if (problems.empty()) {
    printf("%s: all %d parts sound\n", path, kMaxParts);
    return 0;
  }
  printf("%s: %zu problem%s in %d parts\n", path, problems.size(),
         problems.size() == 1 ? "" : "s", kMaxParts);
  return 1;
}
