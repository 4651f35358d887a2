// Writing a DATABASE.QV that the locator reads back part by part: markers
// and seek-band padding laid out around the operator's texts, then proven by
// running the locator for every part on the result.
#ifndef QRVN_DATABASE_BUILDER_H
#define QRVN_DATABASE_BUILDER_H

#include <string>
#include <vector>

constexpr int kMaxParts = 455;  // the last part of the last volume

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
// empty one). CR LF line ends become LF. The source is UTF-8 (a leading
// byte-order mark is dropped) unless `cp437`, and is converted to CP437.
// False, with problems, for malformed UTF-8 or a character the code page
// cannot hold.
bool parse_database_source(const std::string& bytes, bool cp437, DatabaseSource& source,
                           std::vector<BuildProblem>& problems);

// Lays out the database for texts[0] = part 1 ... texts[N-1] = part N
// (N <= kMaxParts): a title line whose digits 1-9 are the harmless first
// candidates of band 0, each part's marker ("\r\n" behind markers of two or
// more digits), its text with CR LF line ends, and the end marker; CR
// padding (never read) puts each seek band's offset before a harmless
// candidate ahead of the band's markers. Then
// runs the locator for every part on the bytes. True when every part is
// found and extracted whole; otherwise false, with one problem per unsafe
// place, sorted by part, line and column.
bool build_database(const std::vector<std::string>& texts, std::string& database,
                    std::vector<BuildProblem>& problems);

// "LINE:COLUMN: part N: message" (with line made absolute by the source's
// first_lines when given), or "message" for part 0.
std::string format_problem(const BuildProblem& problem, const DatabaseSource* source);

#endif
