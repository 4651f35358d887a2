// How qvdb lists the problems (or warnings) of a source, for build and for
// the source that extract writes.
#ifndef QVDB_PROBLEMS_H
#define QVDB_PROBLEMS_H

#include <cstddef>
#include <string>

#include "database_source.h"

// "part", "parts": a noun for n of it, in the plural unless n is 1.
std::string plural(size_t n, const char* noun);
// "1 part", "3 parts".
std::string counted(size_t n, const char* noun);

// "part 7": how qvdb names a part.
std::string part_name(int part);
// "part 7", "part 4 to 455": how qvdb words a run of part numbers.
std::string part_range(int first, int last);

// "PATH:LINE:COLUMN: part N: message" on standard error for each problem
// kept, then one line counting those not kept (`what` names them: "problem",
// "warning").
void qvdb_list_problems(const char* path, const DatabaseSource& source,
                        const BuildProblems& problems, const char* what);

#endif
