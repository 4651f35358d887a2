// Writing a DATABASE.QV that the locator reads back part by part: the
// layout of database_layout, proven by database_verify.
#ifndef QVDB_DATABASE_BUILDER_H
#define QVDB_DATABASE_BUILDER_H

#include <string>
#include <vector>

#include "database_arrange.h"
#include "database_source.h"
#include "numbering.h"

// Lays out the database for texts[0] = part 1 ... texts[N-1] = part N
// (N <= kLastPart) and runs the locator for every part on the bytes. True
// when every part is found and extracted whole; otherwise false, with one
// problem added per unsafe place: all of them in one pass, those of bytes
// no layout stores among them.
bool build_database(const std::vector<std::string>& texts, std::string& database,
                    BuildProblems& problems);
// The same of texts held elsewhere (a source's), copied only once they are
// few enough to lay out.
bool build_database(const TextList& texts, std::string& database, BuildProblems& problems);

// Places the texts with arrange_texts, lays out those it holds and proves
// them. When the proof finds fault with the last text (the layout of fewer
// parts than planned pads less), that text is left out too, a few times
// at most. True with the database, `arrangement` saying where each text
// went; false with the problems, whose part numbers are those of the
// arranged texts (the source's own faults, a CR or Ctrl-Z in a text, are
// refused first, with the source's numbers).
// With `reuse`, arrange_texts may repeat a short text where no text left
// fits.
bool build_arranged_database(const TextList& texts, Arrangement& arrangement, std::string& database,
                             BuildProblems& problems, bool reuse = false);

// The proof of build_arranged_database, on an arrangement of `texts` made
// already: lays out the texts it holds and proves them, and while the
// proof finds fault, sends the last text back among those left out (kept
// in source order; a repeated copy is only dropped), a few times at most.
// True with the database; false with every problem of the last proof
// counted.
bool prove_arrangement(const TextList& texts, Arrangement& arrangement, std::string& database,
                       BuildProblems& problems);

#endif
