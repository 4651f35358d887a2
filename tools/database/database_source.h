// Reading the operator's source file (UTF-8 or CP437 text, parts separated
// by lines holding a lone "%") into the part texts the layout stores.
#ifndef QVDB_DATABASE_SOURCE_H
#define QVDB_DATABASE_SOURCE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "code_page.h"
#include "text_list.h"

// A text that cannot be stored, located in the text of `part`: `line` and
// `column` count from 1 within that part's text (columns in characters).
// Part 0 stands for the source as a whole (no location).
// What a problem is about, for the advice and the choices that follow it.
enum class ProblemKind {
  other,
  character,  // a character the code page cannot hold, nor --translit spell
  digits,     // a digit run or a marker in the text, which another part number may not meet
};

struct BuildProblem {
  int part;
  int line;
  int column;
  std::string message;
  ProblemKind kind = ProblemKind::other;
};

// How many of a source's problems qvdb lists; it counts the rest. Only
// those are kept, so that a source of binary junk, which has a problem in
// nearly every byte, costs no more memory than a sound one.
constexpr size_t kKeptProblems = 20;

// The problems found in a source, or its warnings.
struct BuildProblems {
  std::vector<BuildProblem> first;  // the first `keep` by place
  size_t count = 0;                 // all of them, kept or not
  size_t keep = kKeptProblems;      // how many are kept (all, with --all-problems)
};

// Counts a problem and keeps it, in order of part, line and column (in the
// order added among problems at one place), when it is among the first.
void add_problem(BuildProblems& problems, const BuildProblem& problem);

// Whether a comes before b by part, line and column.
bool problem_before(const BuildProblem& a, const BuildProblem& b);

// The widest line a caller's 80-column screen shows on one line: writing
// the 80th column moves the cursor to the next line, so the line end then
// adds an empty line.
constexpr int kWidestLine = 79;

// A character written as a longer spelling ("..." for an ellipsis): the
// columns behind it on its line are `extra` further right in the text than
// in the source.
struct Respelled {
  int line;    // in the part's text
  int column;  // the first column behind the spelling, in the text
  int extra;
};

// A text's spellings longer than their characters, held behind one
// pointer: most texts have none, and a source of millions of texts holds
// one of these for each.
class Respellings {
 public:
  Respellings() = default;
  Respellings(std::vector<Respelled> list)
      : list_(list.empty() ? nullptr : std::make_unique<std::vector<Respelled>>(std::move(list))) {}
  Respellings(const Respellings& other) { *this = other; }
  Respellings& operator=(const Respellings& other) {
    if (this != &other) {
      list_ = other.list_ ? std::make_unique<std::vector<Respelled>>(*other.list_) : nullptr;
    }
    return *this;
  }
  Respellings(Respellings&&) = default;
  Respellings& operator=(Respellings&&) = default;

  Respelled* begin() { return list_ ? list_->data() : nullptr; }
  Respelled* end() { return list_ ? list_->data() + list_->size() : nullptr; }
  const Respelled* begin() const { return list_ ? list_->data() : nullptr; }
  const Respelled* end() const { return list_ ? list_->data() + list_->size() : nullptr; }

 private:
  std::unique_ptr<std::vector<Respelled>> list_;
};

// A text that holds a character the code page cannot hold nor --translit
// spell: its first such problem, and the text as the source writes it (its
// lines, "%%" lines and line ends as they are), so that it can be set aside
// whole for another database.
struct Unspelled {
  size_t text;  // its index in texts
  BuildProblem problem;
  std::string original;
};

// One part text as read from a source file: CP437 bytes with LF line ends,
// with where it stands in the source, so that a place in the text is named
// by its source line and column.
struct SourceText {
  std::string text;
  // The source line on which the text begins; the one before, when
  // --own-line put a line end before the text.
  int first_line = 1;
  // When given, the text's place in the operator's source, which a problem
  // then names ("text 4") in place of the part number, for texts that do
  // not keep the source's order. 0: named by its part.
  int number = 0;
  // Whether --own-line put a line end before the text.
  bool line_put_before = false;
  // The spellings longer than their characters (none unless read with
  // --translit).
  Respellings respelled;
};

// The source line of a text's first line as the source writes it.
inline int source_line(const SourceText& text) { return text.first_line + text.line_put_before; }

struct DatabaseSource {
  std::vector<SourceText> texts;
  // The texts with a character that cannot be held, in order.
  std::vector<Unspelled> unspelled;
};

// The bytes of the texts, part 1 first, as the layout takes them: a copy,
// or read in place.
std::vector<std::string> part_texts(const DatabaseSource& source);
inline TextList text_list(const DatabaseSource& source) {
  return {source.texts, &SourceText::text};
}

// Splits a source file into parts at lines holding a lone "%" (part 1
// first; a "%" on the last line ends the last part rather than starting an
// empty one). A line of two or more "%" and nothing else stands for a text
// line of one "%" fewer, so that a text can hold a lone "%" line. CR LF
// line ends become LF. The source is UTF-8 (a leading byte-order mark is
// dropped) unless `cp437`, and is converted to CP437. False, with
// problems, for malformed UTF-8 or a character the code page cannot hold;
// such a character is read as kPlaceholder, so that the rest of the text
// keeps its columns and can still be proven.
bool parse_database_source(const std::string& bytes, bool cp437, DatabaseSource& source,
                           BuildProblems& problems);
constexpr char kPlaceholder = '?';

// How build reads a source.
struct SourceOptions {
  bool cp437 = false;     // the source is CP437, not UTF-8
  bool translit = false;  // a character with no CP437 form is written as its nearest spelling
  bool own_line = false;  // a text whose first line is not empty starts on the line below
  const CodePage* page = nullptr;  // the database's code page; nullptr for CP437
};

// parse_database_source with the options, adding to `warnings`: one for
// each kind of character spelled otherwise (with its count, at its first
// place), each empty text, the texts that begin on their first line (once
// for the source, unless own_line), and a CP437 source that reads as
// UTF-8. A text given a line end before it keeps its source lines: its
// first line is then the one before the source's.
bool parse_database_source(const std::string& bytes, const SourceOptions& options,
                           DatabaseSource& source, BuildProblems& problems,
                           BuildProblems& warnings);

// The CP437 spelling of code point u for a source read with --translit
// (spell_character). Empty when there is none.
std::string cp437_spelling(int u);

// A warning for each line of the texts wider than kWidestLine columns (a
// tab moves to the next multiple of 8), at its first column past it.
void check_line_widths(const DatabaseSource& source, BuildProblems& warnings);

// Repeats the parts in order, with the source lines they came from, until
// there are `parts` of them. An empty source stays empty.
void cycle_parts(DatabaseSource& source, int parts);

// The source that parse_database_source reads back as `texts` (CP437, LF
// line ends): UTF-8 through cp437_to_source_utf8 unless `cp437`, parts
// separated by "%" lines, "%"-only lines given one "%" more. The format
// gives every part but the last a final line end: a text without one gets
// one, with a problem at its end. A Ctrl-Z or a CR in a text is written
// as it is; build refuses it.
// `page` is the code page of the texts (CP437 unless given).
std::string format_database_source(const std::vector<std::string>& texts, bool cp437,
                                   BuildProblems& problems,
                                   const CodePage& page = default_code_page());
// The same of texts[order[0]], texts[order[1]] ..., without copying them.
std::string format_database_source(const std::vector<std::string>& texts,
                                   const std::vector<size_t>& order, bool cp437,
                                   BuildProblems& problems,
                                   const CodePage& page = default_code_page());
std::string format_database_source(const DatabaseSource& source, const std::vector<size_t>& order,
                                   bool cp437, BuildProblems& problems,
                                   const CodePage& page = default_code_page());

// "LINE:COLUMN: part N: message" (with line made absolute by the text's
// first_line, and the column taken back over its longer spellings, when
// the source holds the part; "text N" with its number), or "message" for
// part 0.
std::string format_problem(const BuildProblem& problem, const DatabaseSource* source);
// The "LINE:COLUMN" of format_problem.
std::string problem_place(const BuildProblem& problem, const DatabaseSource* source);

#endif
