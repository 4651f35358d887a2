#include "database_verify.h"

#include <algorithm>

#include "database_scan.h"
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

Location text_location(const std::string& text, int part, size_t index) {
  Location at;
  at.part = part;
  size_t line_start = 0;
  for (size_t i = 0; i < index && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++at.line;
      line_start = i + 1;
    }
  }
  at.column = static_cast<int>(index - line_start) + 1;
  return at;
}

// What the verification of a layout works on: the texts, their layout,
// and where qrvn's locator finds each part in it.
struct Verifier {
  const std::vector<std::string>& texts;
  const Layout& layout;
  std::vector<PartPlace> places;
};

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
    index = chars_between(v.layout.bytes, v.layout.text_begin[i], at);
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
  Location where = text_location(text, part, index);
  if (index < text.size() && is_digit(static_cast<unsigned char>(text[index]))) {
    size_t run = index;
    while (run > 0 && is_digit(static_cast<unsigned char>(text[run - 1]))) --run;
    size_t run_end = index;
    while (run_end < text.size() && is_digit(static_cast<unsigned char>(text[run_end]))) ++run_end;
    where = text_location(text, part, run);
    problems.push_back({part, where.line, where.column,
                        "digit run \"" + text.substr(run, run_end - run) + "\" " + what});
  } else if (in_marker) {
    problems.push_back({part, where.line, where.column,
                        "text too short: its marker and what follows " + what});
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
  std::string text = expected_text(v, part);
  size_t index = static_cast<size_t>(part) - 1;
  const std::string what = "stands on a line of its own inside the text, as the marker of part " +
                           std::to_string(part) + " does";
  // The extracted text is the part's own, but that of part 33 runs on
  // through the marker 34 into the text of part 34.
  TextWalk own{v.texts[index]};
  bool runs_on = index + 1 < v.texts.size() && text.size() > own.text.size();
  TextWalk next{runs_on ? v.texts[index + 1] : own.text};
  size_t next_begins = text.size() - next.text.size();
  // One problem for each text, whose place moves: most are only counted.
  BuildProblem in_own = {part, 1, 1, "digit run \"" + marker_text(part) + "\" " + what};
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

// Finds where the locator goes wrong for part; true when it extracts the
// part as written (its own markers not yet looked at).
bool verify_part(Verifier& v, int part, std::vector<BuildProblem>& problems) {
  std::string number = std::to_string(part);
  size_t index = static_cast<size_t>(part);
  int end = end_marker_number(static_cast<int16_t>(part));
  const PartPlace& place = v.places[index];
  if (!place.found) {
    hidden_marker(v, problems, part, "would hide the marker of part " + number);
    return false;
  }
  long start = place.start;
  if (start < v.layout.after_marker[index]) {
    false_match(v, problems, start, part, "would be taken for the marker of part " + number);
    return false;
  }
  if (start > v.layout.after_marker[index]) {
    hidden_marker(v, problems, part, "would hide the marker of part " + number);
    return false;
  }
  bool copied = place.ended;
  long stop = place.stop;
  if (copied && stop < v.layout.after_marker[static_cast<size_t>(end)]) {
    false_match(v, problems, stop, end, "would end part " + number + " early");
    return false;
  }
  if (!copied || stop > v.layout.after_marker[static_cast<size_t>(end)]) {
    hidden_marker(v, problems, end, "would hide the end of part " + number);
    return false;
  }
  if (chars_between(v.layout.bytes, start, v.layout.marker_at[static_cast<size_t>(end)]) >
      kTextCapacity) {
    int where_part = 0;
    size_t where_index = 0;
    bool in_marker = false;
    text_index(v, raw_of_extracted(v, part, kTextCapacity), where_part, where_index, in_marker);
    const std::string& text = v.texts[static_cast<size_t>(where_part) - 1];
    Location where = text_location(text, where_part, where_index);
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

}  // namespace

bool check_text_bytes(const std::vector<std::string>& texts, BuildProblems& problems) {
  size_t first_problem = problems.count;
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::string& text = texts[n];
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
  Verifier verifier{texts, layout, scan_parts(layout.bytes, static_cast<int>(texts.size()))};
  std::vector<BuildProblem> located;  // at most two a part
  std::vector<int> whole;
  for (int part = 1; part <= static_cast<int>(texts.size()); ++part) {
    if (verify_part(verifier, part, located)) whole.push_back(part);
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
