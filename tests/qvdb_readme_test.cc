// The README's "A new database from start to picture", run line for line
// with bash as a new operator runs it: from the top of a clone whose build/
// holds the built programs, with nothing of them on PATH beforehand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <sys/stat.h>

#include "e2e_support.h"

namespace {

// The first ```sh block after the line that names the steps.
std::string readme_steps() {
  std::string readme = e2e::read_file(std::string(QRVN_SOURCE_DIR) + "/README.md");
  size_t title = readme.find("A new database from start to picture");
  if (title == std::string::npos) return "";
  size_t begin = readme.find("```sh\n", title);
  if (begin == std::string::npos) return "";
  begin += 6;
  size_t end = readme.find("\n```\n", begin);
  if (end == std::string::npos) return "";
  return readme.substr(begin, end - begin + 1);
}

TEST(ReadmeTest, NewDatabaseFromStartToPictureWorksAsWritten) {
  std::string steps = readme_steps();
  ASSERT_NE(steps, "") << "the steps are missing from README.md";
  e2e::TempDir clone;
  ASSERT_EQ(mkdir((clone / "build").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((clone / "build/tools").c_str(), 0755), 0);
  ASSERT_EQ(symlink(QRVN_BINARY, (clone / "build/qrvn").c_str()), 0);
  ASSERT_EQ(symlink(QVDB_BINARY, (clone / "build/tools/qvdb").c_str()), 0);
  ASSERT_EQ(symlink(QRVN_SOURCE_DIR "/examples", (clone / "examples").c_str()), 0);
  e2e::write_file(clone / "steps.sh", steps);

  e2e::RunResult run = e2e::run_program(
      "/usr/bin/env", clone.path,
      {"PATH=/usr/bin:/bin", "/bin/bash", "-euo", "pipefail", "steps.sh"});
  const std::string board = clone / "my-board";
  EXPECT_NE(run.out.find("Built DATABASE.QV: 455 parts (2 given, repeated in order), "),
            std::string::npos)
      << run.out << run.err;
  EXPECT_NE(run.out.find("DATABASE.QV: all 455 parts sound\n"), std::string::npos);
  // Part 212 is the second story again.
  EXPECT_NE(run.out.find("\n  THE SECOND STORY\nIt went on,\nover two lines.\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("Finished ANSI bulletin QRVN.ANS."), std::string::npos);
  EXPECT_TRUE(e2e::file_exists(board + "/QRVN.ASC"));
  EXPECT_TRUE(e2e::file_exists(board + "/QRVN.ANS"));
  EXPECT_NE(e2e::read_file(board + "/part212.html").find("THE SECOND STORY"), std::string::npos);
#if QVDB_ANSILOVE
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(e2e::read_file(board + "/part212.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
#else
  // Everything up to the picture works; the picture says what it needs.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("built without libansilove"), std::string::npos) << run.err;
#endif
}

}  // namespace
