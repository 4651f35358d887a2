#include "output_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::read_file;
using e2e::TempDir;
using e2e::write_file;

using e2e::list_dir;
using Names = std::vector<std::string>;

mode_t mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool is_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(OutputFileTest, ReplacesTheFileOnlyWhenCommitted) {
  TempDir dir;
  write_file(dir / "out.txt", "old contents");
  ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0640), 0);
  auto file = std::make_unique<OutputFile>();
  int error = 0;
  ASSERT_TRUE(output_create(*file, (dir / "out.txt").c_str(), error));
  EXPECT_TRUE(output_is_open(*file));
  dos_puts(file->writer, "new\nlines\n");
  EXPECT_EQ(read_file(dir / "out.txt"), "old contents");
  EXPECT_EQ(list_dir(dir.path).size(), 2u);  // the temporary sits beside it
  ASSERT_TRUE(output_commit(*file, error));
  EXPECT_FALSE(output_is_open(*file));
  EXPECT_EQ(read_file(dir / "out.txt"), "new\r\nlines\r\n");
  EXPECT_EQ(mode_of(dir / "out.txt"), 0640u);
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
  output_discard(*file);  // after a commit: nothing to do
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
}

TEST(OutputFileTest, NewFileGetsTheUsualMode) {
  TempDir dir;
  mode_t old_mask = umask(022);
  auto file = std::make_unique<OutputFile>();
  int error = 0;
  bool created = output_create(*file, (dir / "new.txt").c_str(), error);
  umask(old_mask);
  ASSERT_TRUE(created);
  ASSERT_TRUE(output_commit(*file, error));
  EXPECT_EQ(mode_of(dir / "new.txt"), 0644u);
  EXPECT_EQ(read_file(dir / "new.txt"), "");
}

TEST(OutputFileTest, DiscardLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  write_file(dir / "out.txt", "old");
  auto file = std::make_unique<OutputFile>();
  auto fresh = std::make_unique<OutputFile>();
  int error = 0;
  ASSERT_TRUE(output_create(*file, (dir / "out.txt").c_str(), error));
  ASSERT_TRUE(output_create(*fresh, (dir / "none_yet.txt").c_str(), error));
  dos_puts(file->writer, "half");
  dos_flush(file->writer);
  output_discard(*file);
  output_discard(*fresh);
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
  EXPECT_EQ(read_file(dir / "out.txt"), "old");
}

TEST(OutputFileTest, SymbolicLinksAreFollowedAndKept) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  write_file(dir / "real/target.txt", "old target");
  ASSERT_EQ(chmod((dir / "real/target.txt").c_str(), 0600), 0);
  struct Case {
    const char* link;
    std::string points_to;
    const char* target;
  };
  const Case cases[] = {
      {"abs.lnk", dir / "real/target.txt", "real/target.txt"},
      {"rel.lnk", "real/target.txt", "real/target.txt"},
      {"sub/up.lnk", "../real/target.txt", "real/target.txt"},
      {"chain.lnk", "rel.lnk", "real/target.txt"},
      {"dangling.lnk", "real/missing.txt", "real/missing.txt"},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(symlink(k.points_to.c_str(), (dir / k.link).c_str()), 0) << k.link;
    auto file = std::make_unique<OutputFile>();
    int error = 0;
    ASSERT_TRUE(output_create(*file, (dir / k.link).c_str(), error)) << k.link;
    dos_puts(file->writer, k.link);
    ASSERT_TRUE(output_commit(*file, error)) << k.link;
    EXPECT_TRUE(is_link(dir / k.link)) << k.link;
    EXPECT_EQ(read_file(dir / k.target), k.link);
  }
  EXPECT_EQ(mode_of(dir / "real/target.txt"), 0600u);
  EXPECT_EQ(list_dir(dir / "real"), (Names{"missing.txt", "target.txt"}));
  EXPECT_EQ(list_dir(dir / "sub"), Names{"up.lnk"});
}

TEST(OutputFileTest, PathsThatCannotBeFiles) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "adir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("adir", (dir / "dir.lnk").c_str()), 0);
  ASSERT_EQ(symlink("loop.lnk", (dir / "loop.lnk").c_str()), 0);
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"", ENOENT},
      {dir / "missing/out.txt", ENOENT},
      {dir / "adir", EISDIR},
      {dir / "adir/", EISDIR},
      {dir / "dir.lnk", EISDIR},
      {dir / "loop.lnk", ELOOP},
  };
  for (const Case& k : cases) {
    auto file = std::make_unique<OutputFile>();
    int error = 0;
    EXPECT_FALSE(output_create(*file, k.path.c_str(), error)) << k.path;
    EXPECT_EQ(error, k.error) << k.path;
    EXPECT_FALSE(output_is_open(*file)) << k.path;
  }
  EXPECT_EQ(list_dir(dir.path), (Names{"adir", "dir.lnk", "loop.lnk"}));
  EXPECT_EQ(list_dir(dir / "adir"), Names{});
}

// A write that fails (here under a file-size limit) keeps the old file
// whole and leaves no temporary.
TEST(OutputFileTest, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  write_file(dir / "out.txt", "old contents");
  auto file = std::make_unique<OutputFile>();
  int error = 0;
  ASSERT_TRUE(output_create(*file, (dir / "out.txt").c_str(), error));

  bool committed;
  {
    e2e::FileSizeLimit limit(64);
    dos_write(file->writer, std::string(200, 'x').data(), 200);
    committed = output_commit(*file, error);
  }

  EXPECT_FALSE(committed);
  EXPECT_EQ(error, EFBIG);
  EXPECT_FALSE(output_is_open(*file));
  EXPECT_EQ(read_file(dir / "out.txt"), "old contents");
  EXPECT_EQ(list_dir(dir.path), Names{"out.txt"});
}

}  // namespace
