// The walk to a file: the path it reports after links, and what a read by
// a plain account refuses. The account cases drop to nobody in a child.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "safe_path.h"

namespace {

using e2e::TempDir;
using e2e::write_file;

// The whole path walked, for a file reached through links: a link's
// absolute target starts the path again at the root, a relative one goes
// on from the link's directory, as written.
TEST(SafePathTest, WalkedPathFollowsTheLinks) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "sub/absolute").c_str()), 0);
  ASSERT_EQ(symlink("../real", (dir / "sub/relative").c_str()), 0);
  struct Case {
    const char* link;
    std::string path;
  };
  const Case cases[] = {{"absolute", dir / "real/x"}, {"relative", dir / "sub/../real/x"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.link);
    ResolvedPath where;
    int error = 0;
    ASSERT_TRUE(resolve_path((dir / "sub/" + k.link + "/x").c_str(), where, error)) << error;
    EXPECT_EQ(std::string(where.path), k.path);
    EXPECT_STREQ(where.name, "x");
    EXPECT_FALSE(where.exists);
    release_path(where);
  }
}

// A read by a plain account (no rights of root's to lend) opens what the
// path names as open(2) would, but never a directory, which would read as
// an empty file.
TEST(SafePathTest, PlainAccountsReadRefusesADirectory) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  write_file(dir / "file", "text");
  ASSERT_EQ(chmod((dir / "file").c_str(), 0644), 0);
  struct Case {
    std::string path;
    int error;  // 0: opens
  };
  const Case cases[] = {{dir.path, EISDIR}, {dir / "file", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    pid_t child = fork();
    if (child == 0) {
      if (geteuid() == 0 &&
          (setgroups(0, nullptr) != 0 || setgid(e2e::kNogroup) != 0 || setuid(e2e::kNobody) != 0)) {
        _exit(126);
      }
      int error = 0;
      int fd = open_for_reading(k.path.c_str(), error);
      _exit(fd >= 0 ? 0 : error == k.error && error != 0 ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), k.error == 0 ? 0 : 1);
  }
}

}  // namespace
