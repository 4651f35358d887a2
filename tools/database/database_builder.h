// Writing a DATABASE.QV that the locator reads back part by part: the
// layout of database_layout, proven by database_verify.
#ifndef QVDB_DATABASE_BUILDER_H
#define QVDB_DATABASE_BUILDER_H

#include <string>
#include <vector>

#include "database_source.h"
#include "numbering.h"

// Lays out the database for texts[0] = part 1 ... texts[N-1] = part N
// (N <= kLastPart) and runs the locator for every part on the bytes. True
// when every part is found and extracted whole; otherwise false, with one
// problem added per unsafe place: all of them in one pass, those of bytes
// no layout stores among them.
bool build_database(const std::vector<std::string>& texts, std::string& database,
                    BuildProblems& problems);

#endif
