// The fuzzers' properties on the inputs they start from and on every input
// that once broke one of them (fuzz/regressions/<target>-<name>), so the
// ordinary test suite keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../fuzz/build_properties.h"
#include "../fuzz/config_review_properties.h"
#include "../fuzz/html_properties.h"
#include "../fuzz/properties.h"
#include "../fuzz/publish_properties.h"
#include "../fuzz/scan_properties.h"

namespace {

namespace fs = std::filesystem;

using Check = std::string (*)(const uint8_t*, size_t);

struct Target {
  const char* name;
  Check check;
};

const Target kTargets[] = {
    {"config", fuzz::check_config},       {"locator", fuzz::check_locator},
    {"highlight", fuzz::check_highlight}, {"html", fuzz::check_html},
    {"publish", fuzz::check_publish},     {"config_review", fuzz::check_config_review},
    {"scan", fuzz::check_scan},           {"build", fuzz::check_build},
};

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string run_check(const Target& target, const std::string& bytes) {
  return target.check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

const fs::path kFuzzDir = fs::path(QRVN_SOURCE_DIR) / "fuzz";

TEST(FuzzRegression, SeedCorpusHoldsEveryProperty) {
  for (const Target& target : kTargets) {
    std::vector<fs::path> seeds = files_in(kFuzzDir / "corpus" / target.name);
    EXPECT_FALSE(seeds.empty()) << "no seeds for " << target.name;
    for (const fs::path& seed : seeds) {
      EXPECT_EQ(run_check(target, read_bytes(seed)), "") << seed;
    }
  }
}

TEST(FuzzRegression, InputsThatOnceFailedHoldEveryProperty) {
  std::vector<fs::path> inputs = files_in(kFuzzDir / "regressions");
  if (inputs.empty()) GTEST_SKIP() << "no fuzzer has found a failing input yet";
  for (const fs::path& input : inputs) {
    std::string file = input.filename().string();
    const Target* target = nullptr;
    for (const Target& t : kTargets) {
      if (file.rfind(std::string(t.name) + "-", 0) == 0) target = &t;
    }
    ASSERT_NE(target, nullptr) << "no target named by " << file;
    EXPECT_EQ(run_check(*target, read_bytes(input)), "") << file;
  }
}

}  // namespace

namespace {

// The checks must be able to fail: the observer reports each sequence where
// it went, and the locator's framing rejects a run that is not the part.
TEST(FuzzRegression, ObserverReportsWhereEachSequenceWent) {
  auto table = std::make_unique<NameTable>();
  auto buffer = std::make_unique<TextBuffer>();
  table->co = 3;
  strcpy(table->names[2], "Esk");
  table->namec[2][kCaseMode] = 1;
  memcpy(buffer->text, "Esk, Esk", 8);
  buffer->p = 8;
  fuzz::InsertionLog log;
  log.owner.assign(buffer->p, -1);
  InsertionObserver observer{fuzz::log_insertion, &log};
  highlight_text(*buffer, *table, &observer);
  // Colour at 0, reset behind the name at 13; the second name moved to 25.
  std::vector<int> owner(buffer->p, -1);
  for (size_t k = 0; k < 10; ++k) {
    owner[k] = 0;
    owner[13 + k] = 1;
    owner[25 + k] = 2;
    owner[38 + k] = 3;
  }
  EXPECT_EQ(log.owner, owner);
  EXPECT_EQ(log.failure, "");
}

TEST(FuzzRegression, FramingRejectsARunThatIsNotThePart) {
  std::string stream = "x 7 7abc8 7zz8";
  // Behind the second candidate 7 and in front of the end marker 8.
  EXPECT_TRUE(fuzz::framed_at(stream, 5, "abc", "7", "8", true));
  EXPECT_FALSE(fuzz::framed_at(stream, 5, "ab", "7", "8", true));
  EXPECT_FALSE(fuzz::framed_at(stream, 4, "7abc", "7", "8", true));
  // A copy cut by the end of the data ends with the data.
  EXPECT_TRUE(fuzz::framed_at(stream, 11, "zz8", "7", "8", false));
  EXPECT_FALSE(fuzz::framed_at(stream, 11, "z", "7", "8", false));
}

}  // namespace
