// A run whose standard output is a pipe nobody reads any more (the reader
// of `qrvn | head` gone, a log collector that died): the run does its work,
// and the lost progress fails it with one line, never a silent death.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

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

}  // namespace
