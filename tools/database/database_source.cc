#include "database_source.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "cp437.h"

namespace {

constexpr char kSeparator = '%';

// A line made only of "%" signs, one or more.
bool only_separators(const std::string& bytes, size_t begin, size_t end) {
  if (begin == end) return false;
  for (size_t i = begin; i < end; ++i) {
    if (bytes[i] != kSeparator) return false;
  }
  return true;
}

// The end of the run of ASCII bytes (below 0x80) that starts at `pos`,
// looked at eight at a time. Each of them is one character that stands
// for itself in CP437, so a run is copied whole.
size_t ascii_run_end(const unsigned char* data, size_t pos, size_t end) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (uint64_t word; end - pos >= sizeof word; pos += sizeof word) {
    memcpy(&word, data + pos, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (pos < end && data[pos] < 0x80) ++pos;
  return pos;
}

// A kind of character spelled otherwise: how often, and where first.
struct Spelled {
  std::string spelling;
  size_t count = 0;
  BuildProblem first;
};

struct SourceReader {
  const std::string& bytes;
  SourceOptions options;
  DatabaseSource& source;
  BuildProblems& problems;
  std::string text;       // the part being read
  int part_lines = 0;     // lines read into it
  std::map<int, Spelled> spelled;  // by code point
  std::map<int, std::string> spellings;  // cp437_spelling, once per code point
  std::vector<Respelled> respelled;       // of the part being read
  int line_extra = 0;                     // columns the line's spellings added so far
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
  reader.line_extra = 0;
  if (reader.options.cp437) {
    reader.text.append(reader.bytes, begin, end - begin);
    return;
  }
  for (size_t pos = begin; pos < end; ++column) {
    size_t run_end = ascii_run_end(data, pos, end);
    if (run_end > pos) {
      reader.text.append(reinterpret_cast<const char*>(data) + pos, run_end - pos);
      column += static_cast<int>(run_end - pos) - 1;  // the loop counts the last one
      pos = run_end;
      continue;
    }
    size_t at = pos;
    int u = decode_utf8(data, end, pos);
    // A non-breaking space has a CP437 form that many terminals draw as
    // something else: spelled as a plain space with the rest.
    int c = u < 0 || (reader.options.translit && u == 0xA0) ? -1 : unicode_to_cp437(u);
    if (c >= 0) {
      reader.text += static_cast<char>(c);
      continue;
    }
    std::string spelling;
    if (u >= 0) {
      auto known = reader.spellings.find(u);
      if (known == reader.spellings.end()) known = reader.spellings.emplace(u, cp437_spelling(u)).first;
      spelling = known->second;
    }
    if (reader.options.translit && !spelling.empty()) {
      Spelled& kind = reader.spelled[u];
      if (kind.count++ == 0) {
        kind.spelling = spelling;
        kind.first = {part, reader.part_lines + 1, column + reader.line_extra,
                      "warning: character \"" + reader.bytes.substr(at, pos - at) + "\" ("};
      }
      reader.text += spelling;
      if (spelling.size() > 1) {
        int extra = static_cast<int>(spelling.size()) - 1;
        reader.respelled.push_back({reader.part_lines + 1, column + extra + reader.line_extra + 1, extra});
        reader.line_extra += extra;
      }
      continue;
    }
    reader.text += kPlaceholder;
    std::string message;
    if (u < 0) {
      message = "malformed UTF-8 (a source in code page 437 is read with --cp437)";
    } else {
      message = "character \"" + reader.bytes.substr(at, pos - at) + "\" (";
      hex_code_point(message, u);
      message += ") has no CP437 form";
      if (!spelling.empty()) {
        message += "; --translit writes it as \"" + cp437_to_utf8(spelling) + "\"";
      } else if (reader.options.translit) {
        message += " nor spelling";
      }
    }
    add_problem(reader.problems, {part, reader.part_lines + 1, column + reader.line_extra, message});
  }
}

}  // namespace

bool problem_before(const BuildProblem& a, const BuildProblem& b) {
  if (a.part != b.part) return a.part < b.part;
  if (a.line != b.line) return a.line < b.line;
  return a.column < b.column;
}

void add_problem(BuildProblems& problems, const BuildProblem& problem) {
  ++problems.count;
  std::vector<BuildProblem>& first = problems.first;
  if (first.size() == kKeptProblems && !problem_before(problem, first.back())) return;
  first.insert(std::upper_bound(first.begin(), first.end(), problem, problem_before), problem);
  if (first.size() > kKeptProblems) first.pop_back();
}

bool parse_database_source(const std::string& bytes, bool cp437, DatabaseSource& source,
                           BuildProblems& problems) {
  SourceOptions options;
  options.cp437 = cp437;
  BuildProblems warnings;
  return parse_database_source(bytes, options, source, problems, warnings);
}

namespace {

// Valid UTF-8 with at least one character beyond ASCII.
bool looks_like_utf8(const std::string& bytes) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
  bool beyond_ascii = false;
  for (size_t pos = 0; pos < bytes.size();) {
    pos = ascii_run_end(data, pos, bytes.size());
    if (pos == bytes.size()) break;
    if (decode_utf8(data, bytes.size(), pos) < 0) return false;
    beyond_ascii = true;
  }
  return beyond_ascii;
}

// What --translit writes where iconv spells a character otherwise or not
// at all: the typographic forms of quotes, dashes, ellipses and spaces.
struct Spelling {
  int from;
  int to;  // inclusive
  const char* spelling;
};
constexpr Spelling kSpellings[] = {
    {0x00A0, 0x00A0, " "},   {0x2000, 0x200A, " "},   {0x202F, 0x202F, " "},
    {0x205F, 0x205F, " "},   {0x2010, 0x2015, "-"},   {0x2212, 0x2212, "-"},
    {0x2018, 0x201B, "'"},   {0x2032, 0x2032, "'"},   {0x201C, 0x201F, "\""},
    {0x2033, 0x2033, "\""}, {0x2026, 0x2026, "..."}, {0x2022, 0x2022, "\xF9"},
};

}  // namespace

std::string cp437_spelling(int u) {
  for (const Spelling& s : kSpellings) {
    if (u >= s.from && u <= s.to) return s.spelling;
  }
  if (u < 0x80 || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return "";
  iconv_t cd = iconv_open("CP437//TRANSLIT", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string in;
  append_utf8(in, u);
  char out[32];
  char* in_at = in.data();
  size_t in_left = in.size();
  char* out_at = out;
  size_t out_left = sizeof out;
  size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  if (done != static_cast<size_t>(-1)) iconv(cd, nullptr, nullptr, &out_at, &out_left);
  iconv_close(cd);
  std::string spelling(out, static_cast<size_t>(out_at - out));
  // A question mark is iconv's word for no spelling; a control or line
  // end would change the text's shape.
  if (done == static_cast<size_t>(-1) || spelling.empty() || spelling.find('?') != std::string::npos) {
    return "";
  }
  for (char c : spelling) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "";
  }
  return spelling;
}

bool parse_database_source(const std::string& bytes, const SourceOptions& options,
                           DatabaseSource& source, BuildProblems& problems,
                           BuildProblems& warnings) {
  source = DatabaseSource{};
  bool cp437 = options.cp437;
  size_t first_problem = problems.count;
  SourceReader reader{bytes, options, source, problems, {}, 0, {}, {}, {}, 0};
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
    separator_last = content_end - pos == 1 && bytes[pos] == kSeparator;
    // "%%" stands for a text line "%", "%%%" for "%%".
    if (!separator_last && only_separators(bytes, pos, content_end)) ++pos;
    if (separator_last) {
      source.first_lines.push_back(part_first_line);
      source.texts.push_back(reader.text);
      source.respelled.push_back(std::move(reader.respelled));
      reader.respelled.clear();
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
    source.respelled.push_back(std::move(reader.respelled));
  }
  for (auto& [u, kind] : reader.spelled) {
    BuildProblem warning = kind.first;
    hex_code_point(warning.message, u);
    warning.message += ") written as \"" + cp437_to_utf8(kind.spelling) + "\"";
    if (kind.count > 1) warning.message += " (" + std::to_string(kind.count) + " times)";
    add_problem(warnings, warning);
  }
  if (cp437 && looks_like_utf8(bytes)) {
    add_problem(warnings, {0, 1, 1,
                           "warning: it reads as UTF-8, whose letters --cp437 takes for pairs "
                           "and triples of CP437 characters; a UTF-8 source is read without it"});
  }
  size_t run_in = 0;
  source.line_put_before.assign(source.texts.size(), false);
  for (size_t n = 0; n < source.texts.size(); ++n) {
    std::string& text = source.texts[n];
    if (text.find_first_not_of('\n') == std::string::npos) {
      add_problem(warnings, {static_cast<int>(n) + 1, 1, 1,
                             "warning: an empty text: its bulletin shows the title alone"});
    } else if (text[0] != '\n' && options.own_line) {
      // The line end put before it is the line before the source's first.
      text.insert(text.begin(), '\n');
      --source.first_lines[n];
      source.line_put_before[n] = true;
      for (Respelled& r : source.respelled[n]) ++r.line;
      // What reading found in the text moves down with it.
      for (BuildProblems* found : {&problems, &warnings}) {
        for (BuildProblem& p : found->first) {
          if (p.part == static_cast<int>(n) + 1) ++p.line;
        }
      }
    } else if (text[0] != '\n') {
      ++run_in;
    }
  }
  if (run_in > 0) {
    add_problem(warnings,
                {0, 1, 1,
                 "warning: " + std::to_string(run_in) +
                     (run_in == 1 ? " text begins on its" : " texts begin on their") +
                     " first line, which a caller sees run into the title's underline; "
                     "--own-line starts every text on the line below it"});
  }
  return problems.count == first_problem;
}

namespace {

// The warning for one line of a text, [begin, end), wider than
// kWidestLine columns. A line of no more characters than that and no tab
// cannot be, and is passed over without looking at its characters.
void check_line_width(const std::string& text, size_t begin, size_t end, int part, int line,
                      BuildProblems& warnings) {
  if (end - begin <= static_cast<size_t>(kWidestLine) &&
      memchr(text.data() + begin, '\t', end - begin) == nullptr) {
    return;
  }
  int width = 0;
  int past = 0;  // the first column past kWidestLine, in characters
  int characters = 0;
  for (size_t i = begin; i < end; ++i) {
    ++characters;
    width = text[i] == '\t' ? (width / 8 + 1) * 8 : width + 1;
    if (width > kWidestLine && past == 0) past = characters;
  }
  if (width <= kWidestLine) return;
  add_problem(warnings,
              {part, line, past,
               "warning: a line of " + std::to_string(width) + " columns; an " +
                   std::to_string(kWidestLine + 1) + "-column screen wraps it after column " +
                   std::to_string(kWidestLine)});
}

}  // namespace

void check_line_widths(const std::vector<std::string>& texts, BuildProblems& warnings) {
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::string& text = texts[n];
    int line = 1;
    for (size_t begin = 0; begin <= text.size(); ++line) {
      const void* newline = memchr(text.data() + begin, '\n', text.size() - begin);
      size_t end = newline == nullptr
                       ? text.size()
                       : static_cast<size_t>(static_cast<const char*>(newline) - text.data());
      check_line_width(text, begin, end, static_cast<int>(n) + 1, line, warnings);
      begin = end + 1;
    }
  }
}

void cycle_parts(DatabaseSource& source, int parts) {
  size_t given = source.texts.size();
  if (given < static_cast<size_t>(parts)) {
    source.texts.reserve(static_cast<size_t>(parts));
    source.first_lines.reserve(static_cast<size_t>(parts));
  }
  bool respelled = source.respelled.size() == given;
  bool numbered = source.text_numbers.size() == given;
  for (size_t n = given; given > 0 && n < static_cast<size_t>(parts); ++n) {
    source.texts.push_back(source.texts[n % given]);
    source.first_lines.push_back(source.first_lines[n % given]);
    if (respelled) source.respelled.push_back(source.respelled[n % given]);
    if (numbered) source.text_numbers.push_back(source.text_numbers[n % given]);
  }
}

namespace {

// The bytes of the texts and the lines they take, so that the source is
// written into memory reserved once: a UTF-8 source grows only by the
// characters beyond ASCII.
size_t source_size(const std::vector<std::string>& texts, const std::vector<size_t>* order) {
  size_t count = order == nullptr ? texts.size() : order->size();
  size_t size = 2 * count + 2;  // the "%" lines
  for (size_t n = 0; n < count; ++n) size += texts[order == nullptr ? n : (*order)[n]].size() + 1;
  return size;
}

// format_database_source of texts[order[0]], texts[order[1]] ..., or of
// every text in turn when `order` is null: the problems name them 1, 2 ...
std::string format_texts(const std::vector<std::string>& texts, const std::vector<size_t>* order,
                         bool cp437, BuildProblems& problems) {
  size_t count = order == nullptr ? texts.size() : order->size();
  auto text_at = [&](size_t n) -> const std::string& {
    return texts[order == nullptr ? n : (*order)[n]];
  };
  std::string out;
  out.reserve(source_size(texts, order));
  for (size_t n = 0; n < count; ++n) {
    const std::string& text = text_at(n);
    if (n > 0) out += std::string(1, kSeparator) + "\n";
    int line = 1;
    for (size_t pos = 0; pos < text.size();) {
      size_t newline = text.find('\n', pos);
      size_t end = newline == std::string::npos ? text.size() : newline;
      if (only_separators(text, pos, end)) out += kSeparator;
      if (cp437) {
        out.append(text, pos, end - pos);
      } else {
        append_source_utf8(out, text.data() + pos, end - pos);
      }
      if (newline == std::string::npos) {
        if (n + 1 < count) {
          add_problem(problems, {static_cast<int>(n) + 1, line, static_cast<int>(end - pos) + 1,
                                 "the text ends without a line end; the source gives it one"});
          out += '\n';
        }
        break;
      }
      out += '\n';
      pos = newline + 1;
      ++line;
    }
  }
  // A "%" on the last line ends the last part, so an empty last part needs
  // one of its own.
  if (count > 0 && text_at(count - 1).empty()) out += std::string(1, kSeparator) + "\n";
  return out;
}

}  // namespace

std::string format_database_source(const std::vector<std::string>& texts, bool cp437,
                                   BuildProblems& problems) {
  return format_texts(texts, nullptr, cp437, problems);
}

std::string format_database_source(const std::vector<std::string>& texts,
                                   const std::vector<size_t>& order, bool cp437,
                                   BuildProblems& problems) {
  return format_texts(texts, &order, cp437, problems);
}

std::string format_problem(const BuildProblem& problem, const DatabaseSource* source) {
  if (problem.part == 0) return problem.message;
  int line = problem.line;
  int column = problem.column;
  size_t index = static_cast<size_t>(problem.part) - 1;
  if (source != nullptr && index < source->first_lines.size()) {
    line += source->first_lines[index] - 1;
  }
  if (source != nullptr && index < source->respelled.size()) {
    for (const Respelled& r : source->respelled[index]) {
      if (r.line == problem.line && r.column <= problem.column) column -= r.extra;
    }
  }
  bool numbered = source != nullptr && index < source->text_numbers.size();
  return std::to_string(line) + ":" + std::to_string(column) +
         (numbered ? ": text " + std::to_string(source->text_numbers[index])
                   : ": part " + std::to_string(problem.part)) +
         ": " + problem.message;
}
