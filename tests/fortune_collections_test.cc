// Real collections no one here wrote: Debian's fortune files in a dozen
// languages (apt-get install fortunes fortunes-de fortunes-ru ...), each
// built as the README says, --arrange --translit --own-line --rest. One
// test per folder of collections, so that they run side by side.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database_source.h"
#include "e2e_support.h"
#include "numbering.h"
#include "qvdb_problems.h"

namespace {

constexpr const char* kGames = "/usr/share/games";

bool is_directory(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The folders under /usr/share/games/fortunes* that hold collections (not
// only the index files strfile writes).
std::vector<std::string> folders() {
  std::vector<std::string> found;
  std::vector<std::string> walk;
  for (const std::string& name : e2e::list_dir(kGames)) {
    if (name.compare(0, 8, "fortunes") == 0) walk.push_back(std::string(kGames) + "/" + name);
  }
  while (!walk.empty()) {
    std::string dir = walk.back();
    walk.pop_back();
    if (!is_directory(dir)) continue;
    bool holds = false;
    for (const std::string& name : e2e::list_dir(dir)) {
      std::string path = dir + "/" + name;
      if (is_directory(path)) walk.push_back(path);
      holds = holds || (is_regular(path) && !ends_with(name, ".dat") && !ends_with(name, ".u8"));
    }
    if (holds) found.push_back(dir);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::string> texts_of(const std::string& bytes, const SourceOptions& options) {
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  parse_database_source(bytes, options, source, problems, warnings);
  return source.texts;
}

std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Whether the text may stand at part 1: no digit 2 to 9, and no run of
// digits with 10 to 19 in it (a run of 1s and 0s that holds "1" then a
// digit).
bool fits_part_one(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '2' && c <= '9') return false;
    if (c == '1' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') return false;
  }
  return true;
}

class FortuneCollectionsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FortuneCollectionsTest, EveryTextInTheDatabaseOrTheRest) {
  const std::string dir = GetParam();
  if (dir.empty()) {
    GTEST_SKIP() << "no fortune collections in " << kGames
                 << "/fortunes*: apt-get install fortunes fortunes-de fortunes-ru ...";
  }
  SourceOptions read;  // as build reads the source
  read.translit = true;
  read.own_line = true;
  SourceOptions held_read;  // an extract, UTF-8 of the code page
  size_t collections = 0;
  for (const std::string& name : e2e::list_dir(dir)) {
    std::string path = dir + "/" + name;
    if (!is_regular(path) || ends_with(name, ".dat") || ends_with(name, ".u8")) continue;
    ++collections;
    e2e::TempDir work;
    e2e::RunResult built = e2e::run_program(QVDB_BINARY, work.path,
                                            {"build", "--arrange", "--translit", "--own-line",
                                             "--rest", "REST.TXT", path, "-o", "DATABASE.QV"});
    std::vector<std::string> given = texts_of(e2e::read_file(path), read);
    if (built.status != 0) {
      // The one way it may fail: no text can stand at part 1, by the rule
      // build names.
      EXPECT_NE(built.err.find(": no text of the source can stand at part 1\n"), std::string::npos)
          << path << "\n"
          << built.err;
      EXPECT_TRUE(std::none_of(given.begin(), given.end(), fits_part_one)) << path;
      continue;
    }
    e2e::RunResult extracted =
        e2e::run_program(QVDB_BINARY, work.path, {"extract", "DATABASE.QV", "-o", "HELD.TXT"});
    ASSERT_EQ(extracted.status, 0) << path << extracted.err;
    std::vector<std::string> held = texts_of(e2e::read_file(work / "HELD.TXT"), held_read);
    std::vector<std::string> rest = texts_of(e2e::read_file(work / "REST.TXT"), read);
    for (const std::string& text : held) {
      EXPECT_NE(text.find_first_not_of(" \t\n"), std::string::npos) << path << ": an empty part";
    }
    // The parts that repeat a text, as the summary names them.
    std::vector<bool> repeat(held.size(), false);
    for (const std::string& line : e2e::lines(built.out)) {
      if (line.compare(0, 5, "Part ") != 0 || line.find(" repeats text ") == std::string::npos) {
        continue;
      }
      size_t part = static_cast<size_t>(std::stoi(line.substr(5)));
      ASSERT_TRUE(part >= 1 && part <= held.size()) << path << ": " << line;
      repeat[part - 1] = true;
    }
    std::vector<std::string> distinct;
    for (size_t k = 0; k < held.size(); ++k) {
      if (!repeat[k]) distinct.push_back(held[k]);
    }
    if (given.size() > static_cast<size_t>(kLastPart)) {
      // 455 distinct texts.
      EXPECT_EQ(held.size(), static_cast<size_t>(kLastPart)) << path;
      EXPECT_EQ(distinct.size(), held.size()) << path;
    }
    // A text comes back byte for byte, or is in the rest: there only when
    // it has no room or holds a character the code page cannot hold.
    std::vector<std::string> all = distinct;
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_EQ(sorted(all), sorted(given)) << path;
    if (given.size() <= static_cast<size_t>(kLastPart)) {
      for (const std::string& text : rest) {
        EXPECT_NE(text.find(kPlaceholder), std::string::npos)
            << path << ": left out with parts free:\n"
            << text;
      }
    }
    // No number past the last part is found.
    int parts = static_cast<int>(held.size());
    e2e::RunResult check = e2e::run_program(QVDB_BINARY, work.path, {"check", "DATABASE.QV"});
    std::vector<std::string> report = e2e::lines(check.out);
    if (parts == kLastPart) {
      EXPECT_EQ(report, std::vector<std::string>{"DATABASE.QV: all 455 parts sound"}) << path;
    } else {
      ASSERT_FALSE(report.empty()) << path;
      EXPECT_EQ(report[0], part_range(parts + 1, kLastPart) + ": not in the database") << path;
      for (const std::string& line : report) {
        EXPECT_EQ(line.find("false match"), std::string::npos) << path << ": " << line;
      }
    }
  }
  EXPECT_GT(collections, 0u) << dir;
}

std::vector<std::string> installed() {
  std::vector<std::string> found = folders();
  // One case that says why there is nothing to build.
  if (found.empty()) found.push_back("");
  return found;
}

INSTANTIATE_TEST_SUITE_P(Installed, FortuneCollectionsTest, ::testing::ValuesIn(installed()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name =
                               info.param.empty()
                                   ? "none"
                                   : info.param.substr(std::string(kGames).size() + 1);
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name.empty() ? std::string("top") : name;
                         });

}  // namespace
