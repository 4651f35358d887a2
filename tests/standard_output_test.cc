// A run whose standard output is a pipe nobody reads any more (the reader
// of `qrvn | head` gone, a log collector that died): the run does its work,
// and the lost progress fails it with one line, never a silent death. qvdb
// alike: what it prints is its result, or the word that a file was written.
// Below them, the unit tests of how the standard streams are prepared and
// how a lost write is reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "standard_streams.h"

namespace {

using e2e::read_file;
using e2e::RunResult;

const std::string kNames = "Default 7 0 0\r\nCapitals 14 1 0\r\n";

std::string head(int day) { return "out.ans out.asc 1 1 1 0 0 0 0 " + std::to_string(day) + "\r\n"; }

// Standard output becomes a pipe whose reading end is closed.
void pipe_without_reader() {
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(125);
  close(ends[0]);
  close(ends[1]);
}

TEST(BrokenPipe, ClosedStandardOutputFailsTheRunWithItsOneLine) {
  struct Case {
    std::vector<std::string> args;
    int day_after;  // the counter once the run is over
  } cases[] = {
      {{}, 8},            // a sequential run: the counter moved, the bulletins made
      {{"--version"}, 7},
      {{"--help"}, 7},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::write_file(dir / "QRVN.CFG", head(7) + kNames);
    e2e::write_file(dir / "DATABASE.QV", read_file(QRVN_SOURCE_DIR "/examples/DATABASE.QV"));
    e2e::RunOptions options;
    options.before_exec = pipe_without_reader;
    RunResult got = e2e::run_qrvn(dir.path, c.args, options);
    std::string what = c.args.empty() ? "a run" : c.args[0];
    EXPECT_EQ(got.signal, 0) << what;
    EXPECT_EQ(got.status, 1) << what;
    EXPECT_EQ(got.err, "Cannot write to standard output: Broken pipe\n") << what;
    EXPECT_EQ(read_file(dir / "QRVN.CFG"), head(c.day_after) + kNames) << what;
    EXPECT_EQ(e2e::file_exists(dir / "out.asc"), c.args.empty()) << what;
  }
}

TEST(BrokenPipe, ClosedStandardOutputFailsQvdbWithItsOneLine) {
  const std::string bulletin =
      "\x1b[1;33mTickets for the 1994 meet: $12.50 \xaf\xaf\r\n\x1b[0m\xc9\xcd\xbb \"Done\"\r\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* made;   // the file the command writes, or nullptr
    bool none = false;  // started without standard output, not with the pipe
  } cases[] = {
      {{"show", "7"}, 1, nullptr},
      {{"check"}, 1, nullptr},
      {{"build", "DATABASE.TXT", "-o", "NEW.QV"}, 1, "NEW.QV"},  // made, its "Built" line lost
      {{"extract", "-o", "BACK.TXT"}, 1, "BACK.TXT"},
      {{"preview", "BULL.ANS"}, 1, nullptr},
      {{"config"}, 1, nullptr},
      {{"--help"}, 1, nullptr},
      {{"build", "--help"}, 1, nullptr},
      {{"--version"}, 1, nullptr},
      {{"build", "DATABASE.TXT", "-o", "NEW.QV"}, 1, "NEW.QV", true},
      // html prints nothing when it succeeds: nothing is lost.
      {{"html", "BULL.ANS", "-o", "page.html"}, 0, "page.html"},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    for (const char* name : {"DATABASE.QV", "DATABASE.TXT", "QRVN.CFG"}) {
      e2e::write_file(dir / name, read_file(std::string(QRVN_SOURCE_DIR "/examples/") + name));
    }
    e2e::write_file(dir / "BULL.ANS", bulletin);
    e2e::RunOptions options;
    options.before_exec = c.none ? [] { close(STDOUT_FILENO); } : pipe_without_reader;
    RunResult got = e2e::run_program(QVDB_BINARY, dir.path, c.args, options);
    std::string what =
        c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "") + (c.none ? " >&-" : "");
    EXPECT_EQ(got.signal, 0) << what;
    EXPECT_EQ(got.status, c.status) << what;
    std::string reason = c.none ? "Bad file descriptor" : "Broken pipe";
    EXPECT_EQ(got.err,
              c.status == 0 ? "" : "qvdb: cannot write to standard output: " + reason + "\n")
        << what;
    if (c.made != nullptr) {
      EXPECT_TRUE(e2e::file_exists(dir / c.made)) << what;
    }
  }
}

// The standard streams a program was started without are opened on
// /dev/null, each at its own number, so no file the program opens later
// takes one of them and gets the text meant for the console.
TEST(StandardStreams, MissingStreamsAreOpenedOnTheNullDevice) {
  struct stat null_device;
  ASSERT_EQ(stat("/dev/null", &null_device), 0);
  const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int fd : closed) close(fd);
      prepare_standard_streams();
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat st;
        if (fstat(fd, &st) != 0) _exit(10 + fd);
        bool is_null = S_ISCHR(st.st_mode) && st.st_rdev == null_device.st_rdev;
        bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        if (was_closed && !is_null) _exit(20 + fd);
      }
      _exit(0);
    }
    int wstatus = 0;
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    EXPECT_EQ(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, 0)
        << "closed " << testing::PrintToString(closed)
        << " (1x: stream fd missing, 2x: not /dev/null)";
  }
}

// Output lost twice for two reasons: the first reason is the one reported,
// though a later write failed otherwise.
TEST(StandardStreams, TheFirstFailedWritesReasonIsReported) {
  e2e::TempDir dir;
  const std::string err_path = dir / "err";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int full = open("/dev/full", O_WRONLY);
    if (err < 0 || full < 0 || dup2(err, STDERR_FILENO) < 0 || dup2(full, STDOUT_FILENO) < 0)
      _exit(2);
    prepare_standard_streams();
    if (write_standard_output("first", 5)) _exit(3);  // ENOSPC
    pipe_without_reader();
    if (write_standard_output("second", 6)) _exit(4);  // EPIPE
    _exit(finish_standard_output("Cannot write to standard output") ? 5 : 0);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_EQ(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, 0);
  EXPECT_EQ(read_file(err_path), "Cannot write to standard output: No space left on device\n");
}

}  // namespace
