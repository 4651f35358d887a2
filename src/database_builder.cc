#include "database_builder.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cp437.h"
#include "dos_stream.h"
#include "locator.h"
#include "records.h"
#include "selection.h"

namespace {

// The title holds each digit 1-9 once: it gives every search from the start
// of the file its first candidate, which is never accepted.
constexpr char kTitle[] = "Quorvanth Bulletin Maker database 123456789\r\n";

constexpr int kBands[] = {50, 100, 150, 200, 250, 300, 350, 400, 450};
// How far back from a band's first part its padding may go.
constexpr int kPaddingReach = 10;

std::string marker_text(int number) {
  char text[kPartTextSize];
  part_text(static_cast<int16_t>(number), text);
  return text;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

struct Layout {
  std::string bytes;
  // By marker number (1 to the end marker): where its first digit stands and
  // where the character after its test stands.
  std::vector<long> marker_at;
  std::vector<long> after_marker;
  // By part: the raw span of its text (padding behind it excluded).
  std::vector<long> text_begin;
  std::vector<long> text_end;
};

// The search for a part never accepts the first candidate after its band's
// offset, so that offset must lie before a harmless candidate: a digit equal to the band's first digit inside an earlier
// marker (45 for band 50, 91 for 100, 149 for 150, 192 for 200 ...). Its
// test reads the rest of that marker and the line end behind it, which never
// match. Returns, by marker number, the offset the CR padding before that
// marker must reach.
std::vector<long> plan_padding(int parts) {
  std::vector<long> pad_to(static_cast<size_t>(parts) + 1, 0);
  for (int band : kBands) {
    if (band > parts) break;
    char first = marker_text(band)[0];
    for (int m = band - 1; m >= band - kPaddingReach; --m) {
      if (marker_text(m).find(first) == std::string::npos) continue;
      pad_to[static_cast<size_t>(m)] = seek_band_offset(static_cast<int16_t>(band));
      break;
    }
  }
  return pad_to;
}

void write_marker(Layout& layout, int number) {
  std::string digits = marker_text(number);
  layout.marker_at[static_cast<size_t>(number)] = static_cast<long>(layout.bytes.size());
  layout.bytes += digits;
  // Markers of two digits or more consume the character behind them: the
  // line end's LF, as CRs are never read.
  if (digits.size() >= 2) layout.bytes += "\r\n";
  layout.after_marker[static_cast<size_t>(number)] = static_cast<long>(layout.bytes.size());
}

Layout lay_out(const std::vector<std::string>& texts) {
  int parts = static_cast<int>(texts.size());
  int end_marker = end_marker_number(static_cast<int16_t>(parts));
  std::vector<long> pad_to = plan_padding(parts);
  Layout layout;
  size_t markers = static_cast<size_t>(std::max(end_marker, parts + 1)) + 1;
  layout.marker_at.assign(markers, -1);
  layout.after_marker.assign(markers, -1);
  layout.text_begin.assign(static_cast<size_t>(parts) + 1, -1);
  layout.text_end.assign(static_cast<size_t>(parts) + 1, -1);
  layout.bytes = kTitle;
  for (int n = 1; n <= parts; ++n) {
    size_t index = static_cast<size_t>(n);
    // Reading drops CRs, so CR padding moves the markers behind it past the
    // band's offset without changing any text.
    long offset = pad_to[index];
    if (static_cast<long>(layout.bytes.size()) < offset) {
      layout.bytes.append(static_cast<size_t>(offset) - layout.bytes.size(), '\r');
    }
    write_marker(layout, n);
    layout.text_begin[index] = static_cast<long>(layout.bytes.size());
    for (char c : texts[index - 1]) {
      if (c == '\n') layout.bytes += '\r';
      layout.bytes += c;
    }
    layout.text_end[index] = static_cast<long>(layout.bytes.size());
  }
  write_marker(layout, end_marker);
  if (marker_text(end_marker).size() == 1) layout.bytes += "\r\n";
  return layout;
}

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

// What the verification of a layout works on: one reader and one text
// buffer, used for every part in turn.
struct Verifier {
  const std::vector<std::string>& texts;
  const Layout& layout;
  std::unique_ptr<DosReader> reader;
  std::unique_ptr<TextBuffer> text;
};

unsigned char byte(const Verifier& v, long at) {
  return static_cast<unsigned char>(v.layout.bytes[static_cast<size_t>(at)]);
}

// The raw offset of the n-th character read before `at` (CRs are never
// read).
long chars_before(const Verifier& v, long at, int n) {
  while (n > 0 && at > 0) {
    --at;
    if (byte(v, at) != '\r') --n;
  }
  return at;
}

std::string expected_text(const Verifier& v, int part) {
  int end = end_marker_number(static_cast<int16_t>(part));
  std::string text;
  for (long at = v.layout.after_marker[static_cast<size_t>(part)];
       at < v.layout.marker_at[static_cast<size_t>(end)]; ++at) {
    if (byte(v, at) != '\r') text += static_cast<char>(byte(v, at));
  }
  return text;
}

long raw_of_extracted(const Verifier& v, int part, size_t index) {
  long at = v.layout.after_marker[static_cast<size_t>(part)];
  for (;; ++at) {
    if (byte(v, at) == '\r') continue;
    if (index == 0) return at;
    --index;
  }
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
    index = 0;
    for (long k = v.layout.text_begin[i]; k < at; ++k) index += byte(v, k) != '\r';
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

// A test that matched too soon stopped the stream at `stop`: its candidate
// stands one character before the marker's length behind it.
void false_match(const Verifier& v, std::vector<BuildProblem>& problems, long stop, int marker,
                 const std::string& what) {
  int length = static_cast<int>(marker_text(marker).size());
  add(v, problems, chars_before(v, stop, length >= 2 ? length + 1 : 1), what);
}

// The marker was read inside the test of a candidate just before it: at
// most its length in characters before, the earliest one wins.
void hidden_marker(const Verifier& v, std::vector<BuildProblem>& problems, int marker,
                   const std::string& what) {
  std::string digits = marker_text(marker);
  long at = v.layout.marker_at[static_cast<size_t>(marker)];
  for (int back = static_cast<int>(digits.size()); back >= 1; --back) {
    long candidate = chars_before(v, at, back);
    if (byte(v, candidate) == static_cast<unsigned char>(digits[0])) {
      add(v, problems, candidate, what);
      return;
    }
  }
  add(v, problems, chars_before(v, at, 1), what);
}

// qvdb check takes a text that holds its own marker as a digit run for the
// sign of a search that stopped at a false match, so none may.
void own_marker(const Verifier& v, std::vector<BuildProblem>& problems, int part,
                const std::string& text) {
  std::string digits = marker_text(part);
  size_t from = 0;
  for (;;) {
    size_t at = text.find(digits, from);
    if (at == std::string::npos) return;
    from = at + 1;
    bool starts = at == 0 || !is_digit(static_cast<unsigned char>(text[at - 1]));
    size_t after = at + digits.size();
    bool ends = after == text.size() || !is_digit(static_cast<unsigned char>(text[after]));
    if (starts && ends) {
      add(v, problems, raw_of_extracted(v, part, at),
          "repeats the marker of part " + std::to_string(part) + " inside its text");
    }
  }
}

void verify_part(Verifier& v, int part, std::vector<BuildProblem>& problems) {
  std::string number = std::to_string(part);
  size_t index = static_cast<size_t>(part);
  int end = end_marker_number(static_cast<int16_t>(part));
  dos_reader_open_memory(*v.reader, v.layout.bytes.data(), v.layout.bytes.size());
  if (!find_part_start(*v.reader, static_cast<int16_t>(part))) {
    hidden_marker(v, problems, part, "would hide the marker of part " + number);
    return;
  }
  long start = dos_tell(*v.reader);
  if (start < v.layout.after_marker[index]) {
    false_match(v, problems, start, part, "would be taken for the marker of part " + number);
    return;
  }
  if (start > v.layout.after_marker[index]) {
    hidden_marker(v, problems, part, "would hide the marker of part " + number);
    return;
  }
  v.text->p = 0;
  TextSinks sinks{v.text.get(), true, nullptr};
  bool copied = copy_part_text(*v.reader, static_cast<int16_t>(part), sinks);
  long stop = dos_tell(*v.reader);
  if (copied && stop < v.layout.after_marker[static_cast<size_t>(end)]) {
    false_match(v, problems, stop, end, "would end part " + number + " early");
    return;
  }
  if (!copied || stop > v.layout.after_marker[static_cast<size_t>(end)]) {
    hidden_marker(v, problems, end, "would hide the end of part " + number);
    return;
  }
  std::string expected = expected_text(v, part);
  if (expected.size() > kTextCapacity) {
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
  size_t kept = std::min(expected.size(), kTextCapacity);
  if (v.text->p != kept || expected.compare(0, kept, reinterpret_cast<const char*>(v.text->text),
                                           kept) != 0) {
    problems.push_back({part, 1, 1, "part " + number + " is not extracted as written"});
    return;
  }
  own_marker(v, problems, part, expected);
}

bool check_bytes(const std::vector<std::string>& texts, std::vector<BuildProblem>& problems) {
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::string& text = texts[n];
    for (size_t i = 0; i < text.size(); ++i) {
      const char* what = nullptr;
      if (text[i] == '\r') what = "a carriage return outside a line end would be lost";
      if (text[i] == '\x1a') what = "a Ctrl-Z would end the database here";
      if (what == nullptr) continue;
      Location where = text_location(text, static_cast<int>(n) + 1, i);
      problems.push_back({where.part, where.line, where.column, what});
    }
  }
  return problems.empty();
}

bool before(const BuildProblem& a, const BuildProblem& b) {
  if (a.part != b.part) return a.part < b.part;
  if (a.line != b.line) return a.line < b.line;
  return a.column < b.column;
}

bool same_place(const BuildProblem& a, const BuildProblem& b) {
  return a.part == b.part && a.line == b.line && a.column == b.column;
}

}  // namespace

bool build_database(const std::vector<std::string>& texts, std::string& database,
                    std::vector<BuildProblem>& problems) {
  database.clear();
  size_t first_problem = problems.size();
  if (texts.empty()) {
    problems.push_back({0, 1, 1, "the source holds no part"});
    return false;
  }
  if (texts.size() > static_cast<size_t>(kMaxParts)) {
    problems.push_back({kMaxParts + 1, 1, 1,
                        "more than " + std::to_string(kMaxParts) +
                            " parts: the three volumes end at part " + std::to_string(kMaxParts)});
    return false;
  }
  std::vector<BuildProblem> found;
  if (!check_bytes(texts, found)) {
    problems.insert(problems.end(), found.begin(), found.end());
    return false;
  }
  Layout layout = lay_out(texts);
  Verifier verifier{texts, layout, std::make_unique<DosReader>(), std::make_unique<TextBuffer>()};
  for (int part = 1; part <= static_cast<int>(texts.size()); ++part) {
    verify_part(verifier, part, found);
  }
  std::stable_sort(found.begin(), found.end(), before);
  found.erase(std::unique(found.begin(), found.end(), same_place), found.end());
  problems.insert(problems.end(), found.begin(), found.end());
  if (problems.size() > first_problem) return false;
  database = std::move(layout.bytes);
  return true;
}

namespace {

struct SourceReader {
  const std::string& bytes;
  bool cp437;
  DatabaseSource& source;
  std::vector<BuildProblem>& problems;
  std::string text;       // the part being read
  int part_lines = 0;     // lines read into it
};

void hex_code_point(std::string& out, int u) {
  char hex[16];
  snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(u));
  out += hex;
}

// Appends one source line (without its line end) to the part, in CP437.
void add_line(SourceReader& reader, size_t begin, size_t end) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(reader.bytes.data());
  int part = static_cast<int>(reader.source.texts.size()) + 1;
  int column = 1;
  for (size_t pos = begin; pos < end; ++column) {
    if (reader.cp437) {
      reader.text += static_cast<char>(data[pos++]);
      continue;
    }
    size_t at = pos;
    int u = decode_utf8(data, end, pos);
    int c = u < 0 ? -1 : unicode_to_cp437(u);
    if (c >= 0) {
      reader.text += static_cast<char>(c);
      continue;
    }
    std::string message;
    if (u < 0) {
      message = "malformed UTF-8";
    } else {
      message = "character \"" + reader.bytes.substr(at, pos - at) + "\" (";
      hex_code_point(message, u);
      message += ") has no CP437 form";
    }
    reader.problems.push_back({part, reader.part_lines + 1, column, message});
  }
}

}  // namespace

bool parse_database_source(const std::string& bytes, bool cp437, DatabaseSource& source,
                           std::vector<BuildProblem>& problems) {
  source = DatabaseSource{};
  size_t first_problem = problems.size();
  SourceReader reader{bytes, cp437, source, problems, {}, 0};
  size_t pos = 0;
  if (!cp437 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  int line = 1;
  int part_first_line = 1;
  bool separator_last = false;
  while (pos < bytes.size()) {
    size_t newline = bytes.find('\n', pos);
    bool has_end = newline != std::string::npos;
    size_t end = has_end ? newline : bytes.size();
    size_t content_end = has_end && end > pos && bytes[end - 1] == '\r' ? end - 1 : end;
    separator_last = content_end - pos == 1 && bytes[pos] == '%';
    if (separator_last) {
      source.first_lines.push_back(part_first_line);
      source.texts.push_back(reader.text);
      reader.text.clear();
      reader.part_lines = 0;
      part_first_line = line + 1;
    } else {
      add_line(reader, pos, content_end);
      if (has_end) reader.text += '\n';
      ++reader.part_lines;
    }
    pos = has_end ? newline + 1 : bytes.size();
    ++line;
  }
  // A "%" on the last line ends the last part; an empty source has none.
  if (!separator_last && (reader.part_lines > 0 || !source.texts.empty())) {
    source.first_lines.push_back(part_first_line);
    source.texts.push_back(reader.text);
  }
  return problems.size() == first_problem;
}

std::string format_problem(const BuildProblem& problem, const DatabaseSource* source) {
  if (problem.part == 0) return problem.message;
  int line = problem.line;
  size_t index = static_cast<size_t>(problem.part) - 1;
  if (source != nullptr && index < source->first_lines.size()) {
    line += source->first_lines[index] - 1;
  }
  return std::to_string(line) + ":" + std::to_string(problem.column) + ": part " +
         std::to_string(problem.part) + ": " + problem.message;
}
