/*
 * Words problems and part numbers for qvdb's messages: the list goes to standard error, and the
 * small helpers return strings that callers put into their own lines.
 */
#include "qvdb_problems.h"

#include <cstdio>

void qvdb_list_problems(const char* path, const DatabaseSource& source,
                        const BuildProblems& problems, const char* what) {
  for (const BuildProblem& problem : problems.first) {
    // Part 0 gets a blank after the path's colon; for any other part format_problem's text follows
    // the colon directly.
    fprintf(stderr, "%s:%s%s\n", path, problem.part == 0 ? " " : "",
            format_problem(problem, &source).c_str());
  }
  // With 120 counted and 100 kept, the line says 20 more.
  if (problems.count > problems.first.size()) {
    size_t rest = problems.count - problems.first.size();
    fprintf(stderr, "qvdb: %zu more %s in %s not listed\n", rest, plural(rest, what).c_str(), path);
  }
}

std::string plural(size_t n, const char* noun) { return std::string(noun) + (n == 1 ? "" : "s"); }

std::string counted(size_t n, const char* noun) {
  return std::to_string(n) + " " + plural(n, noun);
}

std::string part_name(int part) { return "part " + std::to_string(part); }

std::string part_range(int first, int last) {
  std::string range = part_name(first);
  if (last != first) range += " to " + std::to_string(last);
  return range;
}
