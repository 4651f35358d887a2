// Reading the operator's source file (UTF-8 or CP437 text, parts separated
// by lines holding a lone "%") into the part texts the layout stores.
#ifndef QVDB_DATABASE_SOURCE_H
#define QVDB_DATABASE_SOURCE_H

#include <string>
#include <vector>

// A text that cannot be stored, located in the text of `part`: `line` and
// `column` count from 1 within that part's text (columns in characters).
// Part 0 stands for the source as a whole (no location).
struct BuildProblem {
  int part;
  int line;
  int column;
  std::string message;
};

// Part texts as read from a source file: CP437 bytes with LF line ends,
// and the source line on which each part's text begins.
struct DatabaseSource {
  std::vector<std::string> texts;
  std::vector<int> first_lines;
};

// Splits a source file into parts at lines holding a lone "%" (part 1
// first; a "%" on the last line ends the last part rather than starting an
// empty one). A line of two or more "%" and nothing else stands for a text
// line of one "%" fewer, so that a text can hold a lone "%" line. CR LF
// line ends become LF. The source is UTF-8 (a leading byte-order mark is
// dropped) unless `cp437`, and is converted to CP437. False, with
// problems, for malformed UTF-8 or a character the code page cannot hold.
bool parse_database_source(const std::string& bytes, bool cp437, DatabaseSource& source,
                           std::vector<BuildProblem>& problems);

// The source that parse_database_source reads back as `texts` (CP437, LF
// line ends): UTF-8 through cp437_to_source_utf8 unless `cp437`, parts
// separated by "%" lines, "%"-only lines given one "%" more. The format
// gives every part but the last a final line end: a text without one gets
// one, with a problem at its end. A Ctrl-Z or a CR in a text is written
// as it is; build refuses it.
std::string format_database_source(const std::vector<std::string>& texts, bool cp437,
                                   std::vector<BuildProblem>& problems);

// "LINE:COLUMN: part N: message" (with line made absolute by the source's
// first_lines when given), or "message" for part 0.
std::string format_problem(const BuildProblem& problem, const DatabaseSource* source);

#endif
