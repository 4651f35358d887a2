// A file renamed over the target between the walk to it and the open of it,
// as another run writing the same bulletin does. This program's own openat
// stands in front of the C library's, so the rename comes at exactly that
// moment, and only where a test arms it.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "file_errors.h"
#include "output_file.h"

namespace {

// Armed: the next `renames` opens of the target as a path (the open after
// the walk) rename `from` over `to` first, each time from a fresh copy.
struct Swap {
  int renames = 0;
  std::string from;
  std::string to;
};
Swap g_swap;

}  // namespace

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (g_swap.renames > 0 && (flags & O_PATH) != 0) {
    --g_swap.renames;
    e2e::write_file(g_swap.from, "another run's bulletin");
    std::rename(g_swap.from.c_str(), g_swap.to.c_str());
  }
  return static_cast<int>(syscall(SYS_openat, dir_fd, path, flags, mode));
}

namespace {

using e2e::read_file;
using e2e::TempDir;
using e2e::write_file;

// Two boards that share a bulletin replace it in turn: one whose file was
// replaced meanwhile walks again and writes its own; a path whose file
// keeps changing under every walk is refused as swapped.
TEST(ReplacedBetweenWalkAndOpen, AnotherWritersRenameIsWalkedAgain) {
  const struct {
    int renames;
    bool written;
  } cases[] = {{1, true}, {3, true}, {100, false}};
  for (const auto& k : cases) {
    TempDir dir;
    write_file(dir / "out.asc", "old");
    g_swap = {k.renames, dir / "other", dir / "out.asc"};
    auto file = std::make_unique<OutputFile>();
    int error = 0;
    bool created = output_create(*file, (dir / "out.asc").c_str(), error);
    if (created) {
      dos_puts(file->writer, "this run's bulletin");
      created = output_commit(*file, error);
    } else {
      output_discard(*file);
    }
    g_swap.renames = 0;
    EXPECT_EQ(created, k.written) << k.renames << " renames, error " << error;
    if (k.written) {
      EXPECT_EQ(read_file(dir / "out.asc"), "this run's bulletin") << k.renames;
    } else {
      EXPECT_EQ(error, kErrorFileReplaced) << k.renames;
      EXPECT_EQ(read_file(dir / "out.asc"), "another run's bulletin") << k.renames;
    }
  }
}

}  // namespace
