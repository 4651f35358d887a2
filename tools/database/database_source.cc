#include "database_source.h"

#include <algorithm>
#include <cstdio>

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

struct SourceReader {
  const std::string& bytes;
  bool cp437;
  DatabaseSource& source;
  BuildProblems& problems;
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
    reader.text += kPlaceholder;
    std::string message;
    if (u < 0) {
      message = "malformed UTF-8";
    } else {
      message = "character \"" + reader.bytes.substr(at, pos - at) + "\" (";
      hex_code_point(message, u);
      message += ") has no CP437 form";
    }
    add_problem(reader.problems, {part, reader.part_lines + 1, column, message});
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
  source = DatabaseSource{};
  size_t first_problem = problems.count;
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
    separator_last = content_end - pos == 1 && bytes[pos] == kSeparator;
    // "%%" stands for a text line "%", "%%%" for "%%".
    if (!separator_last && only_separators(bytes, pos, content_end)) ++pos;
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
  return problems.count == first_problem;
}

void check_line_widths(const std::vector<std::string>& texts, BuildProblems& warnings) {
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::string& text = texts[n];
    int line = 1;
    int width = 0;
    int past = 0;  // the first column past kWidestLine, in characters
    int characters = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\n') {
        if (width > kWidestLine) {
          add_problem(warnings, {static_cast<int>(n) + 1, line, past,
                                 "warning: a line of " + std::to_string(width) +
                                     " columns; an " + std::to_string(kWidestLine + 1) +
                                     "-column screen wraps it after column " +
                                     std::to_string(kWidestLine)});
        }
        ++line;
        width = past = characters = 0;
        continue;
      }
      ++characters;
      width = text[i] == '\t' ? (width / 8 + 1) * 8 : width + 1;
      if (width > kWidestLine && past == 0) past = characters;
    }
  }
}

void cycle_parts(DatabaseSource& source, int parts) {
  size_t given = source.texts.size();
  if (given < static_cast<size_t>(parts)) {
    source.texts.reserve(static_cast<size_t>(parts));
    source.first_lines.reserve(static_cast<size_t>(parts));
  }
  for (size_t n = given; given > 0 && n < static_cast<size_t>(parts); ++n) {
    source.texts.push_back(source.texts[n % given]);
    source.first_lines.push_back(source.first_lines[n % given]);
  }
}

std::string format_database_source(const std::vector<std::string>& texts, bool cp437,
                                   BuildProblems& problems) {
  std::string out;
  for (size_t n = 0; n < texts.size(); ++n) {
    const std::string& text = texts[n];
    if (n > 0) out += std::string(1, kSeparator) + "\n";
    int line = 1;
    for (size_t pos = 0; pos < text.size();) {
      size_t newline = text.find('\n', pos);
      size_t end = newline == std::string::npos ? text.size() : newline;
      if (only_separators(text, pos, end)) out += kSeparator;
      std::string bytes = text.substr(pos, end - pos);
      out += cp437 ? bytes : cp437_to_source_utf8(bytes);
      if (newline == std::string::npos) {
        if (n + 1 < texts.size()) {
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
  if (!texts.empty() && texts.back().empty()) out += std::string(1, kSeparator) + "\n";
  return out;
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
