// A run whose standard output is a pipe nobody reads any more (the reader
// of `qrvn | head` gone, a log collector that died): the run does its work,
// and the lost progress fails it with one line, never a silent death. qvdb
// alike: what it prints is its result, or the word that a file was written.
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

}  // namespace
