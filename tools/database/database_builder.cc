#include "database_builder.h"

#include "database_layout.h"
#include "database_verify.h"

namespace {

// A carriage return or Ctrl-Z cannot be stored; proving the layout with a
// space in its place still finds every other problem of the text.
std::vector<std::string> storable(const std::vector<std::string>& texts) {
  std::vector<std::string> out = texts;
  for (std::string& text : out) {
    for (char& c : text) {
      if (c == '\r' || c == '\x1a') c = ' ';
    }
  }
  return out;
}

}  // namespace

bool build_database(const std::vector<std::string>& texts, std::string& database,
                    BuildProblems& problems) {
  database.clear();
  size_t first_problem = problems.count;
  if (texts.empty()) {
    add_problem(problems, {0, 1, 1, "the source holds no part"});
    return false;
  }
  if (texts.size() > static_cast<size_t>(kLastPart)) {
    add_problem(problems, {kLastPart + 1, 1, 1,
                           "more than " + std::to_string(kLastPart) +
                               " parts: the three volumes end at part " +
                               std::to_string(kLastPart)});
    return false;
  }
  if (check_text_bytes(texts, problems)) {
    Layout layout = lay_out(texts);
    verify_layout(texts, layout, problems);
    if (problems.count > first_problem) return false;
    database = std::move(layout.bytes);
    return true;
  }
  std::vector<std::string> stored = storable(texts);
  verify_layout(stored, lay_out(stored), problems);
  return false;
}
