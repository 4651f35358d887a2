// How qvdb lists the problems (or warnings) of a source, for build and for
// the source that extract writes.
#ifndef QVDB_PROBLEMS_H
#define QVDB_PROBLEMS_H

#include "database_source.h"

// "PATH:LINE:COLUMN: part N: message" on standard error for each problem
// kept, then one line counting those not kept (`what` names them: "problem",
// "warning").
void qvdb_list_problems(const char* path, const DatabaseSource& source,
                        const BuildProblems& problems, const char* what);

#endif
