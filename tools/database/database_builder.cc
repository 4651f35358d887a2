/*
 * Turns source texts into database bytes and hands them over only once verify_layout finds no
 * problem in the layout. One route takes the texts in the order given, as parts 1 to N, and a
 * single problem fails it. The other lets arrange_texts choose the order first, and while the
 * proof fails it drops the last part and lays out the rest again, up to a limit. On failure the
 * database is left empty and the reasons are added to the caller's problems.
 */
#include "database_builder.h"

#include <algorithm>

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

// Whether `count` texts are parts the volumes can hold; a problem if not.
bool parts_held(size_t count, BuildProblems& problems) {
  if (count == 0) {
    add_problem(problems, {0, 1, 1, "the source holds no part"});
    return false;
  }
  if (count > static_cast<size_t>(kLastPart)) {
    add_problem(problems,
                {kLastPart + 1, 1, 1,
                 "more than " + std::to_string(kLastPart) +
                     " parts: the three volumes end at part " + std::to_string(kLastPart)});
    return false;
  }
  return true;
}

}  // namespace

bool build_database(const std::vector<std::string>& texts, std::string& database,
                    BuildProblems& problems) {
  database.clear();
  // The caller's problems may already hold some, so only a rise above this count fails the layout.
  size_t first_problem = problems.count;
  if (!parts_held(texts.size(), problems)) return false;
  if (check_text_bytes(texts, problems)) {
    Layout layout = lay_out(texts);
    verify_layout(texts, layout, problems);
    if (problems.count > first_problem) return false;
    database = std::move(layout.bytes);
    return true;
  }
  // Each byte is replaced by one space, so the texts keep their length. The result is false even
  // if this layout proves whole, as the bytes themselves cannot be stored.
  std::vector<std::string> stored = storable(texts);
  verify_layout(stored, lay_out(stored), problems);
  return false;
}

bool build_database(const TextList& texts, std::string& database, BuildProblems& problems) {
  if (!parts_held(texts.size(), problems)) {
    database.clear();
    return false;
  }
  std::vector<std::string> copy;
  copy.reserve(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) copy.push_back(texts[i]);
  return build_database(copy, database, problems);
}

namespace {

// How many texts the proof may send back among those left out before the
// build gives up: one for each band whose padding an early end drops.
constexpr int kTextsSentBack = kSeekBandCount + 1;

}  // namespace

bool build_arranged_database(const TextList& texts, Arrangement& arrangement, std::string& database,
                             BuildProblems& problems, bool reuse) {
  database.clear();
  arrangement = Arrangement{};
  if (texts.empty()) {
    add_problem(problems, {0, 1, 1, "the source holds no part"});
    return false;
  }
  if (!check_text_bytes(texts, problems)) return false;
  arrangement = arrange_texts(texts, reuse);
  return prove_arrangement(texts, arrangement, database, problems);
}

bool prove_arrangement(const TextList& texts, Arrangement& arrangement, std::string& database,
                       BuildProblems& problems) {
  database.clear();
  // Each pass lays out everything afresh, since one part fewer changes the end marker and perhaps
  // the padding.
  for (;;) {
    if (arrangement.order.empty()) {
      add_problem(problems, {0, 1, 1, "no text of the source can stand at part 1"});
      return false;
    }
    std::vector<std::string> arranged;
    arranged.reserve(arrangement.order.size());
    for (size_t i : arrangement.order) arranged.push_back(texts[i]);
    Layout layout = lay_out(arranged);
    BuildProblems proof;
    verify_layout(arranged, layout, proof);
    if (proof.count == 0) {
      database = std::move(layout.bytes);
      return true;
    }
    // A dropped copy counts towards this limit as well, and so does any count the arrangement came
    // in with.
    if (arrangement.sent_back == kTextsSentBack) {
      for (const BuildProblem& p : proof.first) add_problem(problems, p);
      // proof.first may hold fewer problems than were counted; the rest are added as a number
      // only.
      problems.count += proof.count - proof.first.size();
      return false;
    }
    size_t last = arrangement.order.back();
    arrangement.order.pop_back();
    ++arrangement.sent_back;
    std::vector<int>& repeats = arrangement.repeats;
    // The order is already one shorter: with 10 parts it now holds 9, so a last repeat of 10 means
    // the dropped part was a copy.
    if (!repeats.empty() && repeats.back() == static_cast<int>(arrangement.order.size()) + 1) {
      repeats.pop_back();  // a copy: the text itself stays
      continue;
    }
    // Inserting at the lower bound keeps the indexes ascending: 5 goes between 3 and 9.
    arrangement.left_out.insert(
        std::lower_bound(arrangement.left_out.begin(), arrangement.left_out.end(), last), last);
    arrangement.reasons.set(last, "no free part finds it whole");
  }
}
