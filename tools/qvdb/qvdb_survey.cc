#include "qvdb_survey.h"

#include <algorithm>
#include <memory>

#include "database_verify.h"
#include "marker_offsets.h"
#include "numbering.h"
#include "records.h"

namespace {

std::string part_name(int part) { return "part " + std::to_string(part); }

size_t at(int part) { return static_cast<size_t>(part); }

void not_found(Survey& survey) {
  for (int n = 1; n <= kLastPart; ++n) {
    if (survey.parts[at(n)].found) continue;
    int last = n;
    while (last < kLastPart && !survey.parts[at(last) + 1].found) ++last;
    std::string which = last == n ? part_name(n)
                                  : "part " + std::to_string(n) + " to " + std::to_string(last);
    survey.problems.push_back({n, last, which + ": not found"});
    n = last;
  }
}

bool inverted(const Survey& survey, int a, int b) {
  long start_a = survey.parts[at(a)].start;
  long start_b = survey.parts[at(b)].start;
  return a < b ? start_a >= start_b : start_a <= start_b;
}

// The parts found out of order: the fewest that, left out, leave the rest in
// ascending order, taken greedily by how many others each one crosses.
void out_of_order(Survey& survey) {
  std::vector<int> in_order;
  for (int n = 1; n <= kLastPart; ++n) {
    if (survey.parts[at(n)].found) in_order.push_back(n);
  }
  for (;;) {
    int worst = 0;
    int worst_count = 0;
    for (int a : in_order) {
      int count = 0;
      for (int b : in_order) count += a != b && inverted(survey, a, b);
      if (count > worst_count) {
        worst = a;
        worst_count = count;
      }
    }
    if (worst_count == 0) break;
    std::vector<int> rest;
    int before = 0;
    int after = 0;
    for (int n : in_order) {
      if (n < worst) before = n;
      if (n > worst && after == 0) after = n;
      if (n != worst) rest.push_back(n);
    }
    int neighbour = after != 0 && inverted(survey, worst, after) ? after : before;
    if (neighbour == 0) neighbour = after;
    long start = survey.parts[at(worst)].start;
    long other = survey.parts[at(neighbour)].start;
    std::string where = start == other ? "at the same place as" : start > other ? "after" : "before";
    survey.problems.push_back(
        {worst, worst,
         part_name(worst) + ": found out of order: its text starts at byte " +
             std::to_string(start) + ", " + where + " " + part_name(neighbour) + " (byte " +
             std::to_string(other) + ")"});
    in_order = rest;
  }
  for (int n : in_order) survey.in_order[at(n)] = true;
}

// The faults a part's text shows by itself, found as soon as it is copied:
// the texts of a damaged database can overlap and each run to its end, so
// holding them all would cost the database's size for every part. Returns
// the raw offset of the marker left inside the text by a false match, or -1.
long text_problems(const std::string& bytes, int n, const Extraction& part,
                   std::vector<PartFault>& problems) {
  long left_inside = -1;
  if (!part.found) return left_inside;
  if (!part.ended) {
    int end = end_marker_number(static_cast<int16_t>(n));
    problems.push_back(
        {n, n, part_name(n) + ": the data ends before its end marker " + std::to_string(end)});
  }
  size_t index = find_own_marker(part.text, n);
  if (index != std::string::npos) {
    left_inside = raw_offset(bytes, part.start, index);
    size_t line_start = part.text.rfind('\n', index == 0 ? 0 : index - 1);
    line_start = line_start == std::string::npos || index == 0 ? 0 : line_start + 1;
    size_t line = 1;
    for (size_t i = 0; i < line_start; ++i) line += part.text[i] == '\n';
    problems.push_back({n, n,
                        part_name(n) + ": its text holds its own marker " + std::to_string(n) +
                            " at line " + std::to_string(line) + ", column " +
                            std::to_string(index - line_start + 1) +
                            ": the search stopped at a false match"});
  }
  if (part.text.size() > kTextCapacity) {
    problems.push_back({n, n,
                        part_name(n) + ": its text of " + std::to_string(part.text.size()) +
                            " bytes is over the capacity of " + std::to_string(kTextCapacity)});
  }
  return left_inside;
}

// Where one part's text ends and the part its end marker belongs to is
// found must be the same place. Where they are not, either the search for
// that part stopped inside the text (a false match), or the text ended at
// an occurrence of the end marker that is not the real one.
void ends_and_starts(Survey& survey, const std::vector<long>& left_inside) {
  for (int p = 1; p <= kLastPart; ++p) {
    const Extraction& part = survey.parts[at(p)];
    int n = end_marker_number(static_cast<int16_t>(p));
    if (!survey.in_order[at(p)] || !part.ended || n > kLastPart || !survey.in_order[at(n)]) {
      continue;
    }
    long end = survey.end_at[at(p)];
    long found = survey.marker_at[at(n)];
    if (found < end) {
      survey.problems.push_back({n, n,
                                 part_name(n) + ": its marker is found at byte " +
                                     std::to_string(found) + ", inside the text of " +
                                     part_name(p) + " (byte " + std::to_string(part.start) +
                                     " to " + std::to_string(end) +
                                     "): the search stopped at a false match"});
      continue;
    }
    long real = left_inside[at(n)] >= 0 ? left_inside[at(n)] : found;
    if (end < real) {
      survey.problems.push_back({p, p,
                                 part_name(p) + ": its text ends early at byte " +
                                     std::to_string(end) + ", at a false marker " +
                                     std::to_string(n) + " (the marker of " + part_name(n) +
                                     " is at byte " + std::to_string(real) + ")"});
    }
  }
}

}  // namespace

bool survey_database(Survey& survey, bool keep_texts) {
  const std::string& bytes = survey.bytes;
  size_t slots = at(kLastPart) + 1;
  survey.parts.assign(slots, Extraction{});
  survey.in_order.assign(slots, false);
  survey.marker_at.assign(slots, -1);
  survey.end_at.assign(slots, -1);
  survey.problems.clear();
  std::vector<long> left_inside(slots, -1);
  std::vector<PartFault> text_lines;
  size_t kept = 0;
  auto reader = std::make_unique<DosReader>();
  for (int n = 1; n <= kLastPart; ++n) {
    dos_reader_open_memory(*reader, bytes.data(), bytes.size());
    Extraction& part = survey.parts[at(n)];
    part = extract_part(*reader, static_cast<int16_t>(n));
    if (part.found) survey.marker_at[at(n)] = candidate_before(bytes, part.start, n);
    if (part.ended) {
      survey.end_at[at(n)] =
          candidate_before(bytes, part.stop, end_marker_number(static_cast<int16_t>(n)));
    }
    left_inside[at(n)] = text_problems(bytes, n, part, text_lines);
    if (!keep_texts) {
      std::string().swap(part.text);
      continue;
    }
    kept += part.text.size();
    if (kept > kMaxKeptTextBytes) {
      for (Extraction& held : survey.parts) std::string().swap(held.text);
      return false;
    }
    part.text.shrink_to_fit();  // the copy grew by doubling
  }
  not_found(survey);
  out_of_order(survey);
  survey.problems.insert(survey.problems.end(), text_lines.begin(), text_lines.end());
  ends_and_starts(survey, left_inside);
  std::stable_sort(survey.problems.begin(), survey.problems.end(),
                   [](const PartFault& a, const PartFault& b) { return a.first < b.first; });
  return true;
}

bool volume_complete(const Survey& survey, int v) {
  const Volume& volume = kVolumes[v];
  for (const PartFault& problem : survey.problems) {
    if (problem.first <= volume.last && problem.last >= volume.first) return false;
  }
  return true;
}
