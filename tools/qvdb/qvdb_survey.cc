#include "qvdb_survey.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "database_scan.h"
#include "marker_offsets.h"
#include "numbering.h"
#include "qvdb_problems.h"
#include "records.h"

namespace {

size_t at(int part) { return static_cast<size_t>(part); }

void not_found(Survey& survey) {
  for (int n = 1; n <= survey.held; ++n) {
    if (survey.parts[at(n)].found) continue;
    int last = n;
    while (last < survey.held && !survey.parts[at(last) + 1].found) ++last;
    survey.problems.push_back({n, last, part_range(n, last) + ": not found"});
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
  for (int n = 1; n <= survey.held; ++n) {
    if (survey.parts[at(n)].found) in_order.push_back(n);
  }
  // Most databases have their parts in order: nothing to count.
  bool ascending = true;
  for (size_t i = 1; i < in_order.size() && ascending; ++i) {
    ascending = !inverted(survey, in_order[i - 1], in_order[i]);
  }
  if (ascending) {
    for (int n : in_order) survey.in_order[at(n)] = true;
    return;
  }
  // How many others each one crosses, counted once and kept up to date as
  // parts are taken out.
  std::vector<int> crossed(at(kLastPart) + 1, 0);
  for (int a : in_order) {
    for (int b : in_order) crossed[at(a)] += a != b && inverted(survey, a, b);
  }
  for (;;) {
    int worst = 0;
    int worst_count = 0;
    for (int a : in_order) {
      if (crossed[at(a)] > worst_count) {
        worst = a;
        worst_count = crossed[at(a)];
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
      if (n != worst && inverted(survey, worst, n)) --crossed[at(n)];
    }
    int neighbour = after != 0 && inverted(survey, worst, after) ? after : before;
    if (neighbour == 0) neighbour = after;
    long start = survey.parts[at(worst)].start;
    long other = survey.parts[at(neighbour)].start;
    std::string where = start == other  ? "at the same place as"
                        : start > other ? "after"
                                        : "before";
    survey.problems.push_back({worst, worst,
                               part_name(worst) + ": found out of order: its text starts at byte " +
                                   std::to_string(start) + ", " + where + " " +
                                   part_name(neighbour) + " (byte " + std::to_string(other) + ")"});
    in_order = rest;
  }
  for (int n : in_order) survey.in_order[at(n)] = true;
}

// Counts of CRs and LFs before every block of the bytes, so that the
// characters and the lines of any span are counted without walking it:
// the texts of a damaged database can overlap and each run to its end.
// Made on the first count asked for; a sound database needs none.
class SpanCounts {
 public:
  explicit SpanCounts(const std::string& bytes) : bytes_(bytes) {}
  // The characters (CRs are never read) of the raw span [from, to).
  size_t chars(long from, long to) {
    return static_cast<size_t>(to - from) - (before(to, '\r') - before(from, '\r'));
  }
  size_t line_ends(long from, long to) { return before(to, '\n') - before(from, '\n'); }

 private:
  static constexpr size_t kBlock = 1024;
  size_t before(long at, char c) {
    if (crs_.empty()) count_blocks();
    const std::vector<size_t>& counts = c == '\r' ? crs_ : lfs_;
    size_t block = static_cast<size_t>(at) / kBlock;
    const char* from = bytes_.data() + block * kBlock;
    return counts[block] + static_cast<size_t>(std::count(from, bytes_.data() + at, c));
  }
  // How many of the 8 bytes in `word` equal the byte repeated in `pattern`:
  // each equal byte becomes zero, and a zero byte is the one whose high bit
  // stays clear after adding 0x7F to its low seven bits and or-ing it in.
  static size_t equal_bytes(uint64_t word, uint64_t pattern) {
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
    uint64_t x = word ^ pattern;
    uint64_t nonzero = ((x & kLow) + kLow) | x;
    // One in the low bit of each equal byte, summed into the top byte.
    uint64_t ones = (~nonzero & ~kLow) >> 7;
    return static_cast<size_t>((ones * 0x0101010101010101ull) >> 56);
  }
  void count_blocks() {
    size_t blocks = bytes_.size() / kBlock + 1;
    crs_.assign(blocks, 0);
    lfs_.assign(blocks, 0);
    for (size_t k = 1; k < blocks; ++k) {
      const char* from = bytes_.data() + (k - 1) * kBlock;
      size_t cr = 0;
      size_t lf = 0;
      for (size_t i = 0; i < kBlock; i += 8) {
        uint64_t word;
        memcpy(&word, from + i, 8);
        cr += equal_bytes(word, 0x0D0D0D0D0D0D0D0Dull);
        lf += equal_bytes(word, 0x0A0A0A0A0A0A0A0Aull);
      }
      crs_[k] = crs_[k - 1] + cr;
      lfs_[k] = lfs_[k - 1] + lf;
    }
  }
  const std::string& bytes_;
  std::vector<size_t> crs_;
  std::vector<size_t> lfs_;
};

// A line that holds nothing but a part's marker: the raw offsets of its
// first digit and of the LF that ends it.
struct MarkerLine {
  long first;
  long end;
};

// The raw offset of the LF behind the marker of `part` read at `at` (CRs
// stepped over), or -1 when the characters there are not that marker and a
// line end.
long marker_line_at(const std::string& bytes, long at, const std::string& digits) {
  long size = static_cast<long>(bytes.size());
  for (size_t k = 0; k <= digits.size(); ++k) {
    while (at < size && bytes[static_cast<size_t>(at)] == '\r') ++at;
    if (at >= size) return -1;
    char want = k < digits.size() ? digits[k] : '\n';
    if (bytes[static_cast<size_t>(at)] != want) return -1;
    if (k < digits.size()) ++at;
  }
  return at;
}

// The number of the line whose first character (after an LF, CRs stepped
// over) is the digit at `first`, when the line holds nothing but a marker
// of parts 1 to kLastPart; 0 otherwise. `end` gets the LF behind it.
int marker_line_number(const std::string& bytes, long first, long& end) {
  auto byte = [&bytes](long i) { return static_cast<unsigned char>(bytes[static_cast<size_t>(i)]); };
  long before = first - 1;
  while (before >= 0 && byte(before) == '\r') --before;
  if (before < 0 || byte(before) != '\n' || byte(first) == '0') return 0;
  long size = static_cast<long>(bytes.size());
  int number = 0;
  for (end = first; end < size && number <= kLastPart; ++end) {
    unsigned char c = byte(end);
    if (c == '\r') continue;
    if (!is_digit(c)) break;
    number = number * 10 + (c - '0');
  }
  return end < size && byte(end) == '\n' && number <= kLastPart ? number : 0;
}

// By part, the lines inside the texts of the parts that start with the
// same digit, after an LF, that hold nothing but a part's marker, in
// order. Each digit's texts are looked through once, however they overlap.
std::vector<std::vector<MarkerLine>> marker_lines(const std::string& bytes,
                                                  const std::vector<PartPlace>& places, int held) {
  std::vector<std::vector<MarkerLine>> lines(at(kLastPart) + 1);
  std::vector<char> first_digit(at(kLastPart) + 1);
  for (int n = 1; n <= held; ++n) first_digit[at(n)] = marker_text(n)[0];
  for (char digit = '1'; digit <= '9'; ++digit) {
    std::vector<std::pair<long, long>> spans;
    for (int n = 1; n <= held; ++n) {
      const PartPlace& place = places[at(n)];
      if (place.found && first_digit[at(n)] == digit) spans.push_back({place.start, place.text_end});
    }
    std::sort(spans.begin(), spans.end());
    long looked = 0;  // everything before this has been looked through
    for (const auto& [from, to] : spans) {
      for (long at = std::max(from, looked); at < to;) {
        const void* hit = memchr(bytes.data() + at, digit, static_cast<size_t>(to - at));
        if (hit == nullptr) break;
        long first = static_cast<const char*>(hit) - bytes.data();
        long end = 0;
        int number = marker_line_number(bytes, first, end);
        if (number > 0) lines[static_cast<size_t>(number)].push_back({first, end});
        at = first + 1;
      }
      looked = std::max(looked, to);
    }
  }
  return lines;
}

// The faults a part's text shows by itself, found from where it begins and
// ends. Returns the raw offset of the marker left inside the text by a
// false match, or -1.
long text_problems(const std::string& bytes, SpanCounts& counts,
                   const std::vector<MarkerLine>& own_lines, int n, const PartPlace& part,
                   std::vector<PartFault>& problems) {
  long left_inside = -1;
  if (!part.found) return left_inside;
  if (!part.ended) {
    int end = end_marker_number(static_cast<int16_t>(n));
    problems.push_back(
        {n, n, part_name(n) + ": the data ends before its end marker " + std::to_string(end)});
  }
  // The first line of the text that holds nothing but the part's marker:
  // its first line, or one after an LF inside the text.
  std::string digits = marker_text(n);
  long line_end = marker_line_at(bytes, part.start, digits);
  if (line_end >= 0 && line_end < part.text_end) {
    left_inside = raw_offset(bytes, part.start, 0);
  } else {
    auto later =
        std::lower_bound(own_lines.begin(), own_lines.end(), part.start,
                         [](const MarkerLine& line, long from) { return line.first <= from; });
    if (later != own_lines.end() && later->end < part.text_end) left_inside = later->first;
  }
  if (left_inside >= 0) {
    size_t line = 1 + counts.line_ends(part.start, left_inside);
    problems.push_back({n, n,
                        part_name(n) + ": its text holds its own marker " + std::to_string(n) +
                            " at line " + std::to_string(line) +
                            ", column 1: the search stopped at a false match"});
  }
  // Only a span of more raw bytes than the capacity can hold more
  // characters.
  size_t size = static_cast<size_t>(part.text_end - part.start) <= kTextCapacity
                    ? 0
                    : counts.chars(part.start, part.text_end);
  if (size > kTextCapacity) {
    problems.push_back({n, n,
                        part_name(n) + ": its text of " + std::to_string(size) +
                            " bytes is over the capacity of " + std::to_string(kTextCapacity)});
  }
  return left_inside;
}

// Where one part's text ends and the part its end marker belongs to is
// found must be the same place. Where they are not, either the search for
// that part stopped inside the text (a false match), or the text ended at
// an occurrence of the end marker that is not the real one.
void ends_and_starts(Survey& survey, const std::vector<long>& left_inside) {
  for (int p = 1; p <= survey.held; ++p) {
    const Extraction& part = survey.parts[at(p)];
    int n = end_marker_number(static_cast<int16_t>(p));
    // Past the parts the database holds stands its last marker, which
    // ends the last part's text.
    bool last_marker = n > survey.held;
    if (last_marker && survey.last_marker_at < 0) continue;
    if (!survey.in_order[at(p)] || !part.ended || (!last_marker && !survey.in_order[at(n)])) {
      continue;
    }
    long end = survey.end_at[at(p)];
    long found = last_marker ? survey.last_marker_at : survey.marker_at[at(n)];
    if (found < end) {
      survey.problems.push_back({n, n,
                                 part_name(n) + ": its marker is found at byte " +
                                     std::to_string(found) + ", inside the text of " +
                                     part_name(p) + " (byte " + std::to_string(part.start) +
                                     " to " + std::to_string(end) +
                                     "): the search stopped at a false match"});
      continue;
    }
    long real = !last_marker && left_inside[at(n)] >= 0 ? left_inside[at(n)] : found;
    if (end < real) {
      std::string whose = last_marker ? "the last marker, " + std::to_string(n) + ","
                                      : "the marker of " + part_name(n);
      survey.problems.push_back({p, p,
                                 part_name(p) + ": its text ends early at byte " +
                                     std::to_string(end) + ", at a false marker " +
                                     std::to_string(n) + " (" + whose + " is at byte " +
                                     std::to_string(real) + ")"});
    }
  }
}

// The raw offset where the data ends for the search that reads furthest:
// from the last seek offset inside the file, up to a Ctrl-Z or the end.
// The first part of that band has looked for it.
long furthest_data_end(const std::string& bytes, const std::vector<PartPlace>& places) {
  long size = static_cast<long>(bytes.size());
  int part = 1;
  for (const SeekBand& band : kSeekBands) {
    if (band.offset < size) part = band.first;
  }
  return places[at(part)].data_end;
}

// The number on the last line of the data that holds anything but line
// ends, when that line holds a marker and nothing else; 0 otherwise.
// `first` gets the raw offset of its first digit.
int last_line_marker(const std::string& bytes, const std::vector<PartPlace>& places,
                     long& first) {
  long at = furthest_data_end(bytes, places) - 1;
  auto byte = [&bytes](long i) {
    return static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
  };
  while (at >= 0 && (byte(at) == '\r' || byte(at) == '\n')) --at;
  std::string digits;
  for (; at >= 0 && (byte(at) == '\r' || is_digit(byte(at))); --at) {
    if (byte(at) == '\r') continue;
    if (digits.size() == 3) return 0;
    digits.insert(digits.begin(), static_cast<char>(byte(at)));
    first = at;
  }
  while (at >= 0 && byte(at) == '\r') --at;
  if (digits.empty() || digits[0] == '0' || (at >= 0 && byte(at) != '\n')) return 0;
  return std::stoi(digits);
}

// How many parts the database holds. Every database, built or laid out by
// hand, ends with the marker that ends its last part, on a line of its
// own: 456 after part 455, 21 after part 20 (and 35 after part 33 or 34).
// That line is taken for the last marker only where qrvn's search finds
// it, or the last part's copy ends at it; a text that merely ends with a
// number is not.
void held_parts(Survey& survey, const std::vector<PartPlace>& places) {
  survey.held = kLastPart;
  survey.last_marker_at = -1;
  long first = -1;
  int marker = last_line_marker(survey.bytes, places, first);
  if (marker < 2 || marker > kLastPart) return;
  auto ends_there = [&](int p) {
    return places[at(p)].ended && places[at(p)].text_end == first &&
           end_marker_number(static_cast<int16_t>(p)) == marker;
  };
  int held = marker - 1;
  if (marker == end_marker_number(33) && !ends_there(34)) held = 33;
  if (places[at(marker)].marker_at != first && !ends_there(held)) return;
  survey.held = held;
  survey.last_marker_at = first;
}

// The numbers past the parts the database holds, in one line, and each of
// them where qrvn's search stops at a false match all the same and its
// copy ends: a run that draws that number makes a bulletin of a fragment.
void not_held(Survey& survey, const std::vector<PartPlace>& places) {
  if (survey.held >= kLastPart) return;
  int first = survey.held + 1;
  survey.problems.push_back(
      {first, kLastPart, part_range(first, kLastPart) + ": not in the database"});
  for (int n = first; n <= kLastPart; ++n) {
    const PartPlace& place = places[at(n)];
    if (!place.found || !place.ended) continue;
    survey.problems.push_back(
        {n, n,
         part_name(n) + ": not in the database, but the search stops at a false match at byte " +
             std::to_string(place.marker_at) + " and the copy ends at byte " +
             std::to_string(place.text_end) +
             ": a qrvn run that draws it makes a bulletin of that fragment"});
  }
}

// What keeping every found part's text costs: the raw bytes each one's
// copy walks, CRs among them. The CRs are not kept, but a database of CRs
// alone whose texts all run to its end would otherwise have its copies
// walk 455 times its size for texts of nothing.
size_t kept_text_bytes(const std::vector<PartPlace>& places) {
  size_t kept = 0;
  for (int n = 1; n <= kLastPart; ++n) {
    const PartPlace& place = places[at(n)];
    if (place.found) kept += static_cast<size_t>(place.text_end - place.start);
  }
  return kept;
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
  std::vector<PartPlace> places = scan_parts(bytes, kLastPart);
  held_parts(survey, places);
  survey.any_found = false;
  for (int n = 1; n <= kLastPart; ++n) survey.any_found = survey.any_found || places[at(n)].found;
  if (keep_texts && kept_text_bytes(places) > kMaxKeptTextBytes) return false;
  SpanCounts counts(bytes);
  std::vector<std::vector<MarkerLine>> own_lines = marker_lines(bytes, places, survey.held);
  std::vector<long> left_inside(slots, -1);
  std::vector<PartFault> text_lines;
  for (int n = 1; n <= kLastPart; ++n) {
    const PartPlace& place = places[at(n)];
    Extraction& part = survey.parts[at(n)];
    part.found = place.found;
    part.ended = place.ended;
    part.start = place.start;
    part.stop = place.stop;
    survey.marker_at[at(n)] = place.marker_at;
    if (place.ended) survey.end_at[at(n)] = place.text_end;
    if (n > survey.held) continue;
    left_inside[at(n)] = text_problems(bytes, counts, own_lines[at(n)], n, place, text_lines);
    if (keep_texts && place.found) part.text = chars_of(bytes, place.start, place.text_end);
  }
  not_found(survey);
  out_of_order(survey);
  survey.problems.insert(survey.problems.end(), text_lines.begin(), text_lines.end());
  ends_and_starts(survey, left_inside);
  not_held(survey, places);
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
