/*
 * Turns part texts into database bytes, or into problems that say why it cannot. The texts pass
 * count and byte checks before they are laid out, and the layout is then verified against them. On
 * failure the database is left empty.
 */
#include "database_builder.h"

#include <algorithm>

#include "database_layout.h"
#include "database_verify.h"

namespace {

bool before(const BuildProblem& a, const BuildProblem& b) {
  if (a.part != b.part) return a.part < b.part;
  if (a.line != b.line) return a.line < b.line;
  return a.column < b.column;
}

bool same_place(const BuildProblem& a, const BuildProblem& b) {
  return a.part == b.part && a.line == b.line && a.column == b.column;
}

}  // namespace

bool build_database(const std::vector<std::string>& texts, std::string& database,
                    std::vector<BuildProblem>& problems) {
  database.clear();
  size_t first_problem = problems.size();
  if (texts.empty()) {
    problems.push_back({0, 1, 1, "the source holds no part"});
    return false;
  }
  if (texts.size() > static_cast<size_t>(kLastPart)) {
    problems.push_back({kLastPart + 1, 1, 1,
                        "more than " + std::to_string(kLastPart) +
                            " parts: the three volumes end at part " + std::to_string(kLastPart)});
    return false;
  }
  std::vector<BuildProblem> found;
  if (!check_text_bytes(texts, found)) {
    problems.insert(problems.end(), found.begin(), found.end());
    return false;
  }
  Layout layout = lay_out(texts);
  verify_layout(texts, layout, found);
  std::stable_sort(found.begin(), found.end(), before);
  found.erase(std::unique(found.begin(), found.end(), same_place), found.end());
  problems.insert(problems.end(), found.begin(), found.end());
  // Problems the caller's list already held do not fail the build.
  if (problems.size() > first_problem) return false;
  database = std::move(layout.bytes);
  return true;
}

