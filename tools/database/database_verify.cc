#include "database_verify.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "database_scan.h"
#include "dos_stream.h"
#include "locator.h"
#include "marker_offsets.h"
#include "numbering.h"
#include "records.h"

namespace {

struct Location {
  int part = 0;
  int line = 1;
  int column = 1;
};

constexpr size_t kRunShown = 40;

// How many false matches one search is followed past: enough to list
// every unsafe digit run of a sound source, few enough that a source of
// digits alone costs a bounded number of scans.
constexpr int kMatchesFollowed = 32;

// What the verification of a layout works on: the texts, their layout,
// where qrvn's locator finds each number 1-455 in it, a reader and a text
// buffer to follow a search past a false match, and where the line feeds
// of each text stand, so that a problem is placed without reading its text
// from the start (a text of junk has one nearly everywhere).
struct Verifier {
  const std::vector<std::string>& texts;
  const Layout& layout;
  std::vector<PartPlace> places;
  std::unique_ptr<DosReader> reader;
  std::unique_ptr<TextBuffer> text;
  mutable std::vector<std::vector<size_t>> line_feeds;  // by part - 1, filled when first needed
};

const std::vector<size_t>& line_feeds(const Verifier& v, int part) {
  size_t i = static_cast<size_t>(part) - 1;
  if (v.line_feeds.empty()) v.line_feeds.resize(v.texts.size() + 1);
  std::vector<size_t>& feeds = v.line_feeds[i];
  if (feeds.empty()) {
    const std::string& text = v.texts[i];
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      feeds.push_back(at);
    }
    feeds.push_back(std::string::npos);  // marks the list as made
  }
  return feeds;
}

Location text_location(const Verifier& v, int part, size_t index) {
  const std::vector<size_t>& feeds = line_feeds(v, part);
  size_t before =
      static_cast<size_t>(std::lower_bound(feeds.begin(), feeds.end(), index) - feeds.begin());
  Location at;
  at.part = part;
  at.line = static_cast<int>(before) + 1;
  size_t line_start = before == 0 ? 0 : feeds[before - 1] + 1;
  at.column = static_cast<int>(index - line_start) + 1;
  return at;
}

// The index in the text of part `part` of raw offset `at` inside its
// span: each line feed stands behind a CR in the layout.
size_t index_of_raw(const Verifier& v, int part, long at) {
  const std::vector<size_t>& feeds = line_feeds(v, part);
  size_t d = static_cast<size_t>(at - v.layout.text_begin[static_cast<size_t>(part)]);
  // The k-th line feed's CR stands at feeds[k] + k from the text's start.
  size_t low = 0;
  size_t high = feeds.size() - 1;  // the last entry marks the list
  while (low < high) {
    size_t mid = (low + high) / 2;
    if (feeds[mid] + mid < d) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return d - low;
}

unsigned char byte(const Verifier& v, long at) {
  return static_cast<unsigned char>(v.layout.bytes[static_cast<size_t>(at)]);
}

std::string expected_text(const Verifier& v, int part) {
  int end = end_marker_number(static_cast<int16_t>(part));
  return chars_of(v.layout.bytes, v.layout.after_marker[static_cast<size_t>(part)],
                  v.layout.marker_at[static_cast<size_t>(end)]);
}

long raw_of_extracted(const Verifier& v, int part, size_t index) {
  return raw_offset(v.layout.bytes, v.layout.after_marker[static_cast<size_t>(part)], index);
}

// Which part's text holds raw offset `at`, and where in it. A marker (with
// the character its test consumes) counts as the start of the text behind
// it: a text that begins with digits, or is too short, lets the marker run
// into what follows.
bool text_index(const Verifier& v, long at, int& part, size_t& index, bool& in_marker) {
  int parts = static_cast<int>(v.texts.size());
  for (int n = 1; n <= parts; ++n) {
    size_t i = static_cast<size_t>(n);
    if (at < v.layout.marker_at[i] || at >= v.layout.text_end[i]) continue;
    part = n;
    in_marker = at < v.layout.text_begin[i];
    index = in_marker ? 0 : index_of_raw(v, n, at);
    return true;
  }
  return false;
}

// Reports a problem at raw offset `at`: at the digit run there, or at the
// text whose shortness lets a marker run into the next.
void add(const Verifier& v, std::vector<BuildProblem>& problems, long at,
         const std::string& what) {
  int part = 0;
  size_t index = 0;
  bool in_marker = false;
  if (!text_index(v, at, part, index, in_marker)) {
    problems.push_back({0, 1, 1, "the layout went wrong: something " + what});
    return;
  }
  const std::string& text = v.texts[static_cast<size_t>(part) - 1];
  Location where = text_location(v, part, index);
  if (index < text.size() && is_digit(static_cast<unsigned char>(text[index]))) {
    // A run of digits is named by at most kRunShown of them each way.
    size_t run = index;
    while (run > 0 && index - run < kRunShown && is_digit(static_cast<unsigned char>(text[run - 1]))) {
      --run;
    }
    size_t run_end = index;
    while (run_end < text.size() && run_end - index < kRunShown &&
           is_digit(static_cast<unsigned char>(text[run_end]))) {
      ++run_end;
    }
    where = text_location(v, part, run);
    problems.push_back({part, where.line, where.column,
                        "digit run \"" + text.substr(run, run_end - run) + "\" " + what,
                        ProblemKind::digits});
  } else if (in_marker) {
    problems.push_back({part, where.line, where.column,
                        "text too short: its marker and what follows " + what,
                        ProblemKind::digits});
  } else {
    problems.push_back({part, where.line, where.column, "the text here " + what});
  }
}

// A test that matched too soon stopped the stream at `stop`: the problem
// is at its candidate.
void false_match(const Verifier& v, std::vector<BuildProblem>& problems, long stop, int marker,
                 const std::string& what) {
  add(v, problems, candidate_before(v.layout.bytes, stop, marker), what);
}

// The marker was read inside the test of a candidate just before it: at
// most as many characters before as that test reads, the earliest one
// wins.
void hidden_marker(const Verifier& v, std::vector<BuildProblem>& problems, int marker,
                   const std::string& what) {
  std::string digits = marker_text(marker);
  long at = v.layout.marker_at[static_cast<size_t>(marker)];
  for (int back = marker_test_reads(static_cast<int>(digits.size())); back >= 1; --back) {
    long candidate = chars_before(v.layout.bytes, at, back);
    if (byte(v, candidate) == static_cast<unsigned char>(digits[0])) {
      add(v, problems, candidate, what);
      return;
    }
  }
  add(v, problems, chars_before(v.layout.bytes, at, 1), what);
}

bool same_place(const BuildProblem& a, const BuildProblem& b) {
  return a.part == b.part && a.line == b.line && a.column == b.column;
}

// A walk forward along one text that gives the line and column of ever
// later indexes, each character looked at once.
struct TextWalk {
  const std::string& text;
  int line = 1;
  size_t line_start = 0;
  size_t walked = 0;
};

int walk_to(TextWalk& walk, size_t at) {
  for (; walk.walked < at; ++walk.walked) {
    if (walk.text[walk.walked] == '\n') {
      ++walk.line;
      walk.line_start = walk.walked + 1;
    }
  }
  return static_cast<int>(at - walk.line_start) + 1;
}

// qvdb check takes a text that holds its own marker on a line of its own
// for the sign of a search that stopped at a false match, so none may. A
// text can repeat its marker any number of times, so these go straight to
// the bounded list, placed by walking along the texts (the occurrences come
// in order); `located` (sorted) holds the other problems, which are few.
void own_marker(const Verifier& v, const std::vector<BuildProblem>& located, int part,
                BuildProblems& problems) {
  size_t index = static_cast<size_t>(part) - 1;
  // A part extracted whole whose end marker is the next one extracts its
  // own text, as written: it is searched where it stands.
  std::string copied;
  bool own_end = end_marker_number(static_cast<int16_t>(part)) == part + 1;
  if (!own_end) copied = expected_text(v, part);
  const std::string& text = own_end ? v.texts[index] : copied;
  const std::string what = "stands on a line of its own inside the text, as the marker of part " +
                           std::to_string(part) + " does";
  // The extracted text is the part's own, but that of part 33 runs on
  // through the marker 34 into the text of part 34.
  TextWalk own{v.texts[index]};
  bool runs_on = index + 1 < v.texts.size() && text.size() > own.text.size();
  TextWalk next{runs_on ? v.texts[index + 1] : own.text};
  size_t next_begins = text.size() - next.text.size();
  // One problem for each text, whose place moves: most are only counted.
  BuildProblem in_own = {part, 1, 1, "digit run \"" + marker_text(part) + "\" " + what,
                         ProblemKind::digits};
  BuildProblem in_next = {part + 1, 1, 1, in_own.message};
  for (size_t at = find_own_marker(text, part); at != std::string::npos;
       at = find_own_marker(text, part, at + 1)) {
    std::vector<BuildProblem> one;
    const BuildProblem* problem = &in_own;
    if (at < own.text.size()) {
      in_own.column = walk_to(own, at);
      in_own.line = own.line;
    } else if (runs_on && at >= next_begins) {
      in_next.column = walk_to(next, at - next_begins);
      in_next.line = next.line;
      problem = &in_next;
    } else {
      add(v, one, raw_of_extracted(v, part, at), what);
      problem = &one[0];
    }
    auto same = std::lower_bound(located.begin(), located.end(), *problem, problem_before);
    if (same == located.end() || !same_place(*same, *problem)) add_problem(problems, *problem);
  }
}

// The search for `marker` goes on from where a false match left the
// reader: every later match is accepted, the first candidate being behind
// it. True with the stream after the next match; false when the data ends
// first.
bool next_match(DosReader& in, const char* marker) {
  for (;;) {
    if (dos_skip_to(in, static_cast<unsigned char>(marker[0])) == kEndOfData) return false;
    MarkerTest test = test_marker(in, marker);
    if (test.end_of_data) return false;
    if (test.matched) return true;
  }
}

// The reader at raw offset `at` of the layout.
DosReader& reader_at(Verifier& v, long at) {
  dos_reader_open_memory(*v.reader, v.layout.bytes.data(), v.layout.bytes.size());
  dos_seek(*v.reader, at);
  return *v.reader;
}

// Finds where the locator goes wrong for part; true when it extracts the
// part as written (its own markers not yet looked at). Each false match
// is listed, the search and the copy followed past it with the locator as
// they would go once it were mended, so that one pass names every unsafe
// digit run.
bool verify_part(Verifier& v, int part, std::vector<BuildProblem>& problems) {
  std::string number = std::to_string(part);
  size_t index = static_cast<size_t>(part);
  int end = end_marker_number(static_cast<int16_t>(part));
  long real_start = v.layout.after_marker[index];
  long real_end = v.layout.after_marker[static_cast<size_t>(end)];
  const PartPlace& place = v.places[index];
  bool whole = true;
  bool found = place.found;
  long start = place.start;
  if (found && start < real_start) {
    whole = false;
    char marker[kPartTextSize];
    part_text(static_cast<int16_t>(part), marker);
    DosReader& in = reader_at(v, start);
    for (int followed = 0; found && start < real_start; ++followed) {
      false_match(v, problems, start, part, "would be taken for the marker of part " + number);
      if (followed == kMatchesFollowed) return false;
      found = next_match(in, marker);
      start = dos_tell(in);
    }
  }
  if (!found || start > real_start) {
    hidden_marker(v, problems, part, "would hide the marker of part " + number);
    return false;
  }
  bool copied = place.ended;
  long stop = place.stop;
  TextSinks none{v.text.get(), false, nullptr};
  if (!whole) {
    // The copy from the real marker, as it goes once the false starts are
    // mended.
    DosReader& in = reader_at(v, real_start);
    copied = copy_part_text(in, static_cast<int16_t>(part), none);
    stop = dos_tell(in);
  }
  if (copied && stop < real_end) {
    whole = false;
    DosReader& in = reader_at(v, stop);
    for (int followed = 0; copied && stop < real_end; ++followed) {
      false_match(v, problems, stop, end, "would end part " + number + " early");
      if (followed == kMatchesFollowed) return false;
      copied = copy_part_text(in, static_cast<int16_t>(part), none);
      stop = dos_tell(in);
    }
  }
  if (!copied || stop > real_end) {
    hidden_marker(v, problems, end, "would hide the end of part " + number);
    return false;
  }
  if (!whole) return false;
  // No more characters than raw bytes: only a longer span is counted.
  long span_end = v.layout.marker_at[static_cast<size_t>(end)];
  if (static_cast<size_t>(span_end - start) > kTextCapacity &&
      chars_between(v.layout.bytes, start, span_end) > kTextCapacity) {
    int where_part = 0;
    size_t where_index = 0;
    bool in_marker = false;
    text_index(v, raw_of_extracted(v, part, kTextCapacity), where_part, where_index, in_marker);
    Location where = text_location(v, where_part, where_index);
    problems.push_back({where.part, where.line, where.column,
                        "part " + number + " goes past the text capacity of " +
                            std::to_string(kTextCapacity) + " bytes here"});
  }
  // The copy holds the characters from where the text begins up to where
  // it stopped: the text as written when that is the end marker's place.
  if (place.text_end != v.layout.marker_at[static_cast<size_t>(end)]) {
    problems.push_back({part, 1, 1, "part " + number + " is not extracted as written"});
    return false;
  }
  return true;
}

// A number the database does not hold must not be found: its search may
// meet nothing, or stop at a false match whose copy then meets the end of
// the data (qrvn ends with status 1 and makes no bulletin). A false match
// whose copy does find an end marker is listed, and so is each one behind
// it up to the first whose copy would fail.
void verify_absent(Verifier& v, int number, std::vector<BuildProblem>& problems) {
  const PartPlace& place = v.places[static_cast<size_t>(number)];
  if (!place.found || !place.ended) return;
  char marker[kPartTextSize];
  part_text(static_cast<int16_t>(number), marker);
  const std::string what = "would be taken for the marker of part " + std::to_string(number) +
                           ", which the database does not hold: qrvn would show what follows";
  long start = place.start;
  DosReader& in = reader_at(v, start);
  for (int followed = 0; followed <= kMatchesFollowed; ++followed) {
    false_match(v, problems, start, number, what);
    dos_seek(in, start);
    if (!next_match(in, marker)) return;
    start = dos_tell(in);
    // A copy that meets the end of the data ends the run there, whatever
    // follows.
    TextSinks none{v.text.get(), false, nullptr};
    if (!copy_part_text(in, static_cast<int16_t>(number), none)) return;
  }
}

}  // namespace

bool check_text_bytes(const TextList& texts, BuildProblems& problems) {
  size_t first_problem = problems.count;
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::string& text = texts[n];
    if (memchr(text.data(), '\r', text.size()) == nullptr &&
        memchr(text.data(), '\x1a', text.size()) == nullptr) {
      continue;  // most texts: nothing to place
    }
    // The place is counted along: a text of junk has a problem in most
    // bytes.
    int line = 1;
    size_t line_start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char* what = nullptr;
      if (text[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
      if (text[i] == '\r') what = "a carriage return outside a line end would be lost";
      if (text[i] == '\x1a') what = "a Ctrl-Z would end the database here";
      if (what == nullptr) continue;
      add_problem(problems, {static_cast<int>(n) + 1, line, static_cast<int>(i - line_start) + 1,
                             what});
    }
  }
  return problems.count == first_problem;
}

void verify_layout(const std::vector<std::string>& texts, const Layout& layout,
                   BuildProblems& problems) {
  // Every number the volumes hold: those past the parts must fail.
  Verifier verifier{texts, layout, scan_parts(layout.bytes, kLastPart),
                    std::make_unique<DosReader>(), std::make_unique<TextBuffer>(), {}};
  std::vector<BuildProblem> located;
  std::vector<int> whole;
  int parts = static_cast<int>(texts.size());
  for (int part = 1; part <= parts; ++part) {
    if (verify_part(verifier, part, located)) whole.push_back(part);
  }
  for (int number = parts + 1; number <= kLastPart; ++number) {
    verify_absent(verifier, number, located);
  }
  std::stable_sort(located.begin(), located.end(), problem_before);
  located.erase(std::unique(located.begin(), located.end(), same_place), located.end());
  for (const BuildProblem& problem : located) add_problem(problems, problem);
  for (int part : whole) own_marker(verifier, located, part, problems);
}

size_t find_own_marker(const std::string& text, int part, size_t from) {
  std::string line = marker_text(part) + "\n";
  for (size_t at = text.find(line, from); at != std::string::npos;
       at = text.find(line, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') return at;
  }
  return std::string::npos;
}
