#include "database_source.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "cp437.h"
#include "transliterate.h"

namespace {

constexpr char kSeparator = '%';

// A line made only of "%" signs, one or more.
bool only_separators(const std::string& bytes, size_t begin, size_t end) {
  // An empty line is ordinary text, neither a separator nor in need of an extra "%".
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

// Parts read first to end - 1 that were empty, after `before` others.
struct EmptyRun {
  size_t first;
  size_t end;
  size_t before;
};

struct SourceReader {
  const std::string& bytes;
  SourceOptions options;
  DatabaseSource& source;
  BuildProblems& problems;
  std::string text;       // the part being read
  int part_lines = 0;     // lines read into it
  std::map<int, Spelled> spelled;         // by code point
  std::vector<Respelled> respelled;       // of the part being read
  int line_extra = 0;                     // columns the line's spellings added so far
  size_t parts_read = 0;                  // the parts ended so far, empty ones too
  // The empty texts taken out as read (a bulletin of the title alone is no
  // part), as runs of parts read, how many, and the source lines of the
  // first kNamedEmpty, which the warning names.
  std::vector<EmptyRun> empty_runs;
  size_t empty = 0;
  std::vector<int> empty_lines;
};

constexpr size_t kNamedEmpty = 10;

void hex_code_point(std::string& out, int u) {
  char hex[16];
  snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(u));
  out += hex;
}

const CodePage& page_of(const SourceOptions& options) {
  return options.page != nullptr ? *options.page : default_code_page();
}

// "CP437": how a problem names the code page.
std::string page_name(const CodePage& page) { return "CP" + std::to_string(page.number); }

// Counts a kind of character spelled otherwise, warned of once at its first
// place.
void count_spelled(SourceReader& reader, int u, const std::string& character, int part,
                   int column) {
  Spelled& kind = reader.spelled[u];
  if (kind.count++ > 0) return;
  kind.spelling = spell_character(u, page_of(reader.options));
  kind.first = {part, reader.part_lines + 1, column, "warning: character \"" + character + "\" ("};
}

// A problem of a character that cannot be held, noted as its text's first
// when it is.
void add_character_problem(SourceReader& reader, const BuildProblem& problem) {
  add_problem(reader.problems, problem);
  std::vector<Unspelled>& unspelled = reader.source.unspelled;
  if (unspelled.empty() || static_cast<int>(unspelled.back().text) + 1 != problem.part) {
    unspelled.push_back({static_cast<size_t>(problem.part) - 1, problem, {}});
  }
}

// The problem of a character the code page cannot hold, at `column`.
void refuse_character(SourceReader& reader, int u, const std::string& character, int part,
                      int column) {
  const CodePage& page = page_of(reader.options);
  std::string message = "character \"" + character + "\" (";
  hex_code_point(message, u);
  message += ") has no " + page_name(page) + " form";
  std::string spelling = spell_character(u, page);
  if (!reader.options.translit && !spelling.empty()) {
    message += "; --translit writes it as \"" + page_to_utf8(page, spelling) + "\"";
  } else if (reader.options.translit) {
    message += " nor spelling";
  }
  add_character_problem(reader,
                        {part, reader.part_lines + 1, column, message, ProblemKind::character});
}

// Appends the spelling of run[from] to run[to - 1] (source bytes from
// starts[k]) at `column` of the source line, moving it on.
void add_spelled(SourceReader& reader, const std::vector<int>& run,
                 const std::vector<size_t>& starts, size_t from, size_t to,
                 const std::string& spelled, int part, int& column) {
  int text_column = column + reader.line_extra;
  for (size_t k = from; k < to; ++k) {
    count_spelled(reader, run[k], reader.bytes.substr(starts[k], starts[k + 1] - starts[k]), part,
                  text_column + static_cast<int>(k - from));
  }
  reader.text += spelled;
  int characters = static_cast<int>(to - from);
  int extra = static_cast<int>(spelled.size()) - characters;
  column += characters;
  if (extra != 0) {
    reader.respelled.push_back(
        {reader.part_lines + 1, text_column + static_cast<int>(spelled.size()), extra});
    reader.line_extra += extra;
  }
}

// Appends one source line (without its line end) to the part, in the code
// page. With --translit, each run of characters the page lacks is spelled
// as a whole (a Cyrillic word is romanised by its letters' neighbours).
void add_line(SourceReader& reader, size_t begin, size_t end) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(reader.bytes.data());
  const CodePage& page = page_of(reader.options);
  bool translit = reader.options.translit;
  int part = static_cast<int>(reader.parts_read) + 1;
  int column = 1;
  reader.line_extra = 0;
  // A non-breaking space has a CP437 form that many terminals draw as
  // something else: spelled as a plain space with the rest.
  auto held = [&](int u) {
    return u < 0 || (translit && u == 0xA0) ? -1 : unicode_to_page(page, u);
  };
  if (reader.options.cp437) {
    reader.text.append(reader.bytes, begin, end - begin);
    return;
  }
  for (size_t pos = begin; pos < end;) {
    size_t run_end = ascii_run_end(data, pos, end);
    if (run_end > pos) {
      reader.text.append(reinterpret_cast<const char*>(data) + pos, run_end - pos);
      column += static_cast<int>(run_end - pos);
      pos = run_end;
      continue;
    }
    size_t at = pos;
    int u = decode_utf8(data, end, pos);
    if (u < 0) {
      reader.text += kPlaceholder;
      add_character_problem(reader,
                            {part, reader.part_lines + 1, column + reader.line_extra,
                             "malformed UTF-8 (a source in code page 437 is read with --cp437)",
                             ProblemKind::character});
      ++column;
      continue;
    }
    int meant = 0;
    size_t twice = translit && u >= 0xC2 ? mojibake_length(data, at, end, meant) : 0;
    if (twice > 0) {
      // Spelled letter by letter it would read as nonsense.
      std::string message = "characters \"" + reader.bytes.substr(at, twice) +
                            "\" are UTF-8 read as Windows-1252 (a file encoded twice) for \"";
      append_utf8(message, meant);
      message += "\"; they have no spelling";
      add_character_problem(reader, {part, reader.part_lines + 1, column + reader.line_extra,
                                     message, ProblemKind::character});
      size_t characters = 0;
      for (size_t k = at; k < at + twice; ++k) characters += (data[k] & 0xC0) != 0x80;
      reader.text.append(characters, kPlaceholder);
      column += static_cast<int>(characters);
      pos = at + twice;
      continue;
    }
    int c = held(u);
    if (c >= 0 && !(translit && romanised_letter(u))) {
      reader.text += static_cast<char>(c);
      ++column;
      continue;
    }
    if (!translit) {
      reader.text += kPlaceholder;
      refuse_character(reader, u, reader.bytes.substr(at, pos - at), part,
                       column + reader.line_extra);
      ++column;
      continue;
    }
    // The run of characters the page lacks, with the Greek or Cyrillic
    // letters of their word, up to one it holds.
    std::vector<int> run{u};
    std::vector<size_t> starts{at};
    bool lacking = c < 0;
    for (size_t next = pos; next < end;) {
      size_t from = next;
      int v = decode_utf8(data, end, next);
      int ignored = 0;
      if (v < 0 || mojibake_length(data, from, end, ignored) > 0) break;
      bool held_v = held(v) >= 0;
      if (held_v && !romanised_letter(v)) break;
      lacking = lacking || !held_v;
      run.push_back(v);
      starts.push_back(from);
      pos = next;
    }
    starts.push_back(pos);
    if (!lacking) {
      // A word the page holds whole, as it is.
      for (int v : run) reader.text += static_cast<char>(held(v));
      column += static_cast<int>(run.size());
      continue;
    }
    std::string spelled;
    size_t failed = 0;
    if (spell_run(run, page, spelled, failed)) {
      add_spelled(reader, run, starts, 0, run.size(), spelled, part, column);
      continue;
    }
    // With a character of no spelling in it, each is spelled alone; that one
    // is read as the placeholder.
    for (size_t k = 0; k < run.size(); ++k) {
      if (held(run[k]) >= 0) {
        reader.text += static_cast<char>(held(run[k]));
        ++column;
        continue;
      }
      std::string alone = spell_character(run[k], page);
      if (!alone.empty()) {
        add_spelled(reader, run, starts, k, k + 1, alone, part, column);
        continue;
      }
      reader.text += kPlaceholder;
      refuse_character(reader, run[k], reader.bytes.substr(starts[k], starts[k + 1] - starts[k]),
                       part, column + reader.line_extra);
      ++column;
    }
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
  if (first.size() >= problems.keep && !problem_before(problem, first.back())) return;
  first.insert(std::upper_bound(first.begin(), first.end(), problem, problem_before), problem);
  if (first.size() > problems.keep) first.pop_back();
}

// The short form reads with the other options at their defaults and drops the warnings.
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

}  // namespace

std::string cp437_spelling(int u) { return spell_character(u, default_code_page()); }

namespace {

// Only blanks and line ends.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\n") == std::string::npos; }

// Ends the part being read, which starts on source line `first_line`: kept
// unless it is empty.
void end_part(SourceReader& reader, int first_line) {
  if (blank(reader.text)) {
    std::vector<EmptyRun>& runs = reader.empty_runs;
    if (runs.empty() || runs.back().end != reader.parts_read) {
      runs.push_back({reader.parts_read, reader.parts_read, reader.empty});
    }
    ++runs.back().end;
    ++reader.empty;
    if (reader.empty_lines.size() < kNamedEmpty) reader.empty_lines.push_back(first_line);
  } else {
    reader.source.texts.push_back({reader.text, first_line, 0, false, std::move(reader.respelled)});
  }
  ++reader.parts_read;
  reader.respelled.clear();
  reader.text.clear();
  reader.part_lines = 0;
}

// What reading found is numbered by the parts read: renumbered by the
// texts kept, with one warning naming the empty texts' lines. What was
// found in an empty text goes with it.
void renumber_after_empty(SourceReader& reader, BuildProblems& problems, BuildProblems& warnings) {
  const std::vector<EmptyRun>& runs = reader.empty_runs;
  size_t empty = reader.empty;
  if (empty == 0) return;
  // The part number among those kept of part `part` as read, 0 for an
  // empty one.
  auto kept_number = [&runs](int part) {
    size_t index = static_cast<size_t>(part) - 1;
    auto after = std::upper_bound(runs.begin(), runs.end(), index,
                                  [](size_t i, const EmptyRun& run) { return i < run.first; });
    if (after == runs.begin()) return part;
    const EmptyRun& run = *(after - 1);
    if (index < run.end) return 0;
    return part - static_cast<int>(run.before + (run.end - run.first));
  };
  for (Unspelled& u : reader.source.unspelled) {
    u.problem.part = kept_number(static_cast<int>(u.text) + 1);
    u.text = static_cast<size_t>(u.problem.part) - 1;
  }
  for (BuildProblems* found : {&problems, &warnings}) {
    std::vector<BuildProblem> renumbered;
    for (BuildProblem& p : found->first) {
      bool read = p.part > 0 && static_cast<size_t>(p.part) <= reader.parts_read;
      if (read && kept_number(p.part) == 0) {
        --found->count;
        continue;
      }
      if (read) p.part = kept_number(p.part);
      renumbered.push_back(p);
    }
    found->first = std::move(renumbered);
  }
  const std::vector<int>& lines = reader.empty_lines;
  std::string where;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) where += k + 1 == empty ? " and " : ", ";
    where += std::to_string(lines[k]);
  }
  if (empty > kNamedEmpty) where += " ...";
  std::string message = empty == 1
                            ? "warning: the empty text at line " + where + " is no part: left out"
                            : "warning: " + std::to_string(empty) + " empty texts, at lines " +
                                  where + ", are no parts: left out";
  add_problem(warnings, {0, 1, 1, message});
}

// The source bytes from begin to end of the text being read, when it has a
// character that cannot be held.
void keep_original(SourceReader& reader, size_t begin, size_t end) {
  std::vector<Unspelled>& unspelled = reader.source.unspelled;
  if (unspelled.empty() || unspelled.back().text != reader.parts_read) return;
  unspelled.back().original = reader.bytes.substr(begin, end - begin);
}

// Reads the source line by line into its parts.
void read_parts(SourceReader& reader) {
  const std::string& bytes = reader.bytes;
  size_t pos = 0;
  if (!reader.options.cp437 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  int line = 1;
  int part_first_line = 1;
  bool separator_last = false;
  size_t part_begin = pos;
  while (pos < bytes.size()) {
    size_t line_begin = pos;
    size_t newline = bytes.find('\n', pos);
    bool has_end = newline != std::string::npos;
    size_t end = has_end ? newline : bytes.size();
    size_t content_end = has_end && end > pos && bytes[end - 1] == '\r' ? end - 1 : end;
    separator_last = content_end - pos == 1 && bytes[pos] == kSeparator;
    // "%%" stands for a text line "%", "%%%" for "%%".
    if (!separator_last && only_separators(bytes, pos, content_end)) ++pos;
    if (separator_last) {
      keep_original(reader, part_begin, line_begin);
      part_begin = has_end ? newline + 1 : bytes.size();
      end_part(reader, part_first_line);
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
  if (!separator_last && (reader.part_lines > 0 || reader.parts_read > 0)) {
    keep_original(reader, part_begin, bytes.size());
    end_part(reader, part_first_line);
  }
}

// A warning for each kind of character spelled otherwise, at its first
// place. The letters of a Greek or Cyrillic text are warned of together,
// one warning for each alphabet at its first letter: one for each letter
// would list the alphabet.
void warn_of_spellings(SourceReader& reader, BuildProblems& warnings) {
  const CodePage& page = page_of(reader.options);
  struct Alphabet {
    const char* name;
    size_t letters = 0;
    size_t kinds = 0;
    BuildProblem first;
    int u = 0;
  };
  Alphabet alphabets[] = {{"Greek", 0, 0, {}, 0}, {"Cyrillic", 0, 0, {}, 0}};
  for (auto& [u, kind] : reader.spelled) {
    if (romanised_letter(u)) {
      Alphabet& a = alphabets[u >= 0x0400 && u <= 0x052F ? 1 : 0];
      if (a.kinds++ == 0 || problem_before(kind.first, a.first)) {
        a.first = kind.first;
        a.u = u;
      }
      a.letters += kind.count;
      continue;
    }
    BuildProblem warning = kind.first;
    hex_code_point(warning.message, u);
    warning.message += ") written as \"" + page_to_utf8(page, kind.spelling) + "\"";
    if (kind.count > 1) warning.message += " (" + std::to_string(kind.count) + " times)";
    add_problem(warnings, warning);
  }
  for (const Alphabet& a : alphabets) {
    if (a.kinds == 0) continue;
    BuildProblem warning = a.first;
    std::string letter = warning.message.substr(warning.message.find('"'));
    letter = letter.substr(0, letter.find('"', 1) + 1);
    warning.message = "warning: " + std::to_string(a.letters) + " " + a.name + " letter" +
                      (a.letters == 1 ? "" : "s") + " romanised, word by word (" +
                      std::to_string(a.kinds) + (a.kinds == 1 ? " kind" : " kinds") +
                      "), the first " + letter + " as \"" +
                      page_to_utf8(page, reader.spelled[a.u].spelling) + "\"";
    add_problem(warnings, warning);
  }
}

// With --own-line, a line end before each text whose first line is not
// empty; without it, one warning for those texts.
void start_texts_on_own_line(DatabaseSource& source, bool own_line, BuildProblems& problems,
                             BuildProblems& warnings) {
  size_t run_in = 0;
  for (size_t n = 0; n < source.texts.size(); ++n) {
    SourceText& read = source.texts[n];
    std::string& text = read.text;
    if (text[0] != '\n' && own_line) {
      // The line end put before it is the line before the source's first.
      text.insert(text.begin(), '\n');
      --read.first_line;
      read.line_put_before = true;
      for (Respelled& r : read.respelled) ++r.line;
      // What reading found in the text moves down with it.
      for (BuildProblems* found : {&problems, &warnings}) {
        for (BuildProblem& p : found->first) {
          if (p.part == static_cast<int>(n) + 1) ++p.line;
        }
      }
      for (Unspelled& u : source.unspelled) {
        if (u.text == n) ++u.problem.line;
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
}

}  // namespace

bool parse_database_source(const std::string& bytes, const SourceOptions& options,
                           DatabaseSource& source, BuildProblems& problems,
                           BuildProblems& warnings) {
  source = DatabaseSource{};
  size_t first_problem = problems.count;
  SourceReader reader{bytes, options, source, problems, {}, 0, {}, {}, 0, 0, {}, 0, {}};
  read_parts(reader);
  warn_of_spellings(reader, warnings);
  if (options.cp437 && looks_like_utf8(bytes)) {
    add_problem(warnings, {0, 1, 1,
                           "warning: it reads as UTF-8, whose letters --cp437 takes for pairs "
                           "and triples of CP437 characters; a UTF-8 source is read without it"});
  }
  renumber_after_empty(reader, problems, warnings);
  start_texts_on_own_line(source, options.own_line, problems, warnings);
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

void check_line_widths(const DatabaseSource& source, BuildProblems& warnings) {
  for (size_t n = 0; n < source.texts.size(); ++n) {
    const std::string& text = source.texts[n].text;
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
  if (given < static_cast<size_t>(parts)) source.texts.reserve(static_cast<size_t>(parts));
  for (size_t n = given; given > 0 && n < static_cast<size_t>(parts); ++n) {
    source.texts.push_back(source.texts[n % given]);
  }
}

std::vector<std::string> part_texts(const DatabaseSource& source) {
  std::vector<std::string> texts;
  texts.reserve(source.texts.size());
  for (const SourceText& text : source.texts) texts.push_back(text.text);
  return texts;
}

namespace {

// The bytes of the texts and the lines they take, so that the source is
// written into memory reserved once: a UTF-8 source grows only by the
// characters beyond ASCII.
template <class TextAt>
size_t source_size(size_t count, const TextAt& text_at) {
  size_t size = 2 * count + 2;  // the "%" lines
  for (size_t n = 0; n < count; ++n) size += text_at(n).size() + 1;
  return size;
}

// format_database_source of the `count` texts text_at(0), text_at(1) ...:
// the problems name them 1, 2 ...
template <class TextAt>
std::string format_texts(size_t count, const TextAt& text_at, bool cp437, BuildProblems& problems,
                         const CodePage& page) {
  std::string out;
  out.reserve(source_size(count, text_at));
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
        append_page_source_utf8(out, page, text.data() + pos, end - pos);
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
                                   BuildProblems& problems, const CodePage& page) {
  auto text_at = [&texts](size_t n) -> const std::string& { return texts[n]; };
  return format_texts(texts.size(), text_at, cp437, problems, page);
}

std::string format_database_source(const std::vector<std::string>& texts,
                                   const std::vector<size_t>& order, bool cp437,
                                   BuildProblems& problems, const CodePage& page) {
  auto text_at = [&](size_t n) -> const std::string& { return texts[order[n]]; };
  return format_texts(order.size(), text_at, cp437, problems, page);
}

std::string format_database_source(const DatabaseSource& source, const std::vector<size_t>& order,
                                   bool cp437, BuildProblems& problems, const CodePage& page) {
  auto text_at = [&](size_t n) -> const std::string& { return source.texts[order[n]].text; };
  return format_texts(order.size(), text_at, cp437, problems, page);
}

std::string format_problem(const BuildProblem& problem, const DatabaseSource* source) {
  if (problem.part == 0) return problem.message;
  size_t index = static_cast<size_t>(problem.part) - 1;
  bool numbered =
      source != nullptr && index < source->texts.size() && source->texts[index].number != 0;
  return problem_place(problem, source) +
         (numbered ? ": text " + std::to_string(source->texts[index].number)
                   : ": part " + std::to_string(problem.part)) +
         ": " + problem.message;
}

std::string problem_place(const BuildProblem& problem, const DatabaseSource* source) {
  int line = problem.line;
  int column = problem.column;
  size_t index = static_cast<size_t>(problem.part) - 1;
  if (source != nullptr && index < source->texts.size()) {
    const SourceText& text = source->texts[index];
    line += text.first_line - 1;
    for (const Respelled& r : text.respelled) {
      if (r.line == problem.line && r.column <= problem.column) column -= r.extra;
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}
