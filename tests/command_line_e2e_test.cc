// The command line as a whole run sees it: help and version touch no file,
// ignored arguments are named, and a quiet run prints only when it fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "options.h"
#include "pty_support.h"
#include "strace_support.h"

namespace {

using e2e::kBanner;
using e2e::list_dir;
using e2e::read_file;
using e2e::RunResult;
using e2e::TempDir;
using e2e::write_file;
using Args = std::vector<std::string>;
using Names = std::vector<std::string>;

// Part 1 is found (its first candidate is the 1 of the first line), part 3
// is not (it has no candidate before its marker).
constexpr const char* kDatabase = "Base 1 2\r\n1\r\nThe first part.\r\n2\r\nThe second part.\r\n3\r\nThe third.\r\n4\r\n";
constexpr const char* kNames = "Default 7 0 0\r\nCapitals 14 1 0\r\n";

std::string config(const std::string& ansi, const std::string& ascii, const std::string& numbers) {
  return ansi + " " + ascii + " " + numbers + "\r\n" + kNames;
}

struct Dir {
  TempDir dir;
  Dir(const std::string& cfg, const std::string& database = kDatabase) {
    if (!cfg.empty()) write_file(dir / "QRVN.CFG", cfg);
    if (!database.empty()) write_file(dir / "DATABASE.QV", database);
  }
  RunResult run(const Args& args, e2e::RunOptions options = {}) const {
    return e2e::run_qrvn(dir.path, args, options);
  }
};

TEST(HelpAndVersion, PrintAndTouchNoFile) {
  // Sequential (day 5), so a run would rewrite QRVN.CFG and both bulletins.
  const std::string cfg = config("out.ans", "out.asc", "1 1 1 1 1 1 1 5");
  const std::string version = std::string("qrvn ") + QRVN_VERSION + "\n";
  const struct {
    Args args;
    std::string out;
  } cases[] = {
      {{"--help"}, usage_text()},
      {{"-h"}, usage_text()},
      {{"n1", "-NOANSI", "--Help"}, usage_text()},
      {{"-help"}, usage_text()},
      {{"-?"}, usage_text()},
      {{"/?", "n2"}, usage_text()},
      {{"--version"}, version},
      {{"-quiet", "--VERSION", "--help"}, version},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.args));
    Dir d(cfg);
    write_file(d.dir / "out.asc", "old");
    RunResult got = d.run(k.args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, k.out);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(read_file(d.dir / "QRVN.CFG"), cfg);
    EXPECT_EQ(read_file(d.dir / "out.asc"), "old");
    EXPECT_EQ(list_dir(d.dir.path), (Names{"DATABASE.QV", "QRVN.CFG", "out.asc"}));
  }
  // Nothing is read either: no configuration, no database, still status 0.
  Dir empty("", "");
  EXPECT_EQ(empty.run({"--help"}).status, 0);
  EXPECT_EQ(empty.run({"--version"}).out, version);
  // The usage names every option, the files and the exit statuses.
  for (const char* word : {"-moreoff", "-noansi", "-noascii", "-pel", "-xvor", "-vor", "-dkam",
                           "-shuffle", "--shuffle", "nNUMBER", "-quiet", "--help", "--version",
                           "QRVN.CFG", "DATABASE.QV", "Exit status"}) {
    EXPECT_NE(std::string(usage_text()).find(word), std::string::npos) << word;
  }
}

TEST(QuietRun, PrintsNothingWhenTheRunSucceeds) {
  const std::string cfg = config("out.ans", "out.asc", "1 1 1 1 1 1 1 0");
  Dir loud(cfg), quiet(cfg);
  RunResult normal = loud.run({"n1"});
  ASSERT_EQ(normal.status, 0) << normal.out;
  for (const Args& args : {Args{"-quiet", "n1"}, Args{"n1", "--QUIET"}}) {
    RunResult got = quiet.run(args);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "");
    for (const char* name : {"out.ans", "out.asc"}) {
      EXPECT_EQ(read_file(quiet.dir / name), read_file(loud.dir / name)) << name;
    }
  }
  // A typo still shows (so cron mails it), though the run it left alone is
  // not printed.
  RunResult got = quiet.run({"-quiet", "n1", "--noansi"});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "qrvn: ignoring argument '--noansi'\n");
}

// Every failure shows as it would without -quiet: the messages with their
// error lines, the fatal exits, and the silent exits with status 1, each with
// all the run printed before it.
TEST(QuietRun, AFailedRunShowsEverything) {
  const std::string cfg = config("out.ans", "out.asc", "1 1 1 1 1 1 1 0");
  const struct {
    const char* what;
    std::string cfg;
    std::string database;
    Args args;
    long file_size_limit;
  } cases[] = {
      {"no configuration", "", kDatabase, {"n1"}, -1},
      {"configuration not rewritten", config("out.ans", "out.asc", "1 1 1 1 1 1 1 2"), kDatabase, {}, 40},
      {"no database", cfg, "", {"n1"}, -1},
      {"part not in the database", cfg, kDatabase, {"n3"}, -1},
      {"both bulletins off", cfg, kDatabase, {"-noansi", "-noascii"}, -1},
      {"a bulletin that cannot be created (status 0)", config("missing/out.ans", "out.asc", "1 1 1 1 1 1 1 0"),
       kDatabase, {"n1"}, -1},
      {"a bulletin that cannot be written", cfg, kDatabase, {"n1"}, 150},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Dir loud(k.cfg, k.database), quiet(k.cfg, k.database);
    e2e::RunOptions options;
    options.file_size_limit = k.file_size_limit;
    RunResult normal = loud.run(k.args, options);
    ASSERT_TRUE(normal.status != 0 || normal.err != "") << normal.out;
    ASSERT_NE(normal.out, "");
    Args args = k.args;
    args.insert(args.begin(), "-quiet");
    RunResult got = quiet.run(args, options);
    EXPECT_EQ(got.status, normal.status);
    EXPECT_EQ(got.out, normal.out);
    EXPECT_EQ(got.err, normal.err);
  }
}

// Standard output and standard error into one pipe, as cron collects
// them: each message stands before its error line, in a quiet run too.
TEST(QuietRun, MessagesComeBeforeTheirErrorLinesInOnePipe) {
  const std::string cfg = config("missing/out.ans", "out.asc", "1 1 1 1 1 1 1 0");
  const std::string shown =
      std::string(kBanner) + "\nCannot open ANSI bulletin file!\n" +
      ": No such file or directory\n" + "\nSearching for part 1...\n\n" +
      "Found it!  Creating bulletins... \n\nFinished ASCII bulletin out.asc.\n";
  for (const Args& args : {Args{"n1"}, Args{"-quiet", "n1"}}) {
    SCOPED_TRACE(testing::PrintToString(args));
    Dir d(cfg);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    e2e::RunOptions options;
    options.before_exec = [&pipe_fds] {
      dup2(pipe_fds[1], STDOUT_FILENO);
      dup2(pipe_fds[1], STDERR_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    };
    RunResult got = d.run(args, options);  // the whole output fits in the pipe
    close(pipe_fds[1]);
    std::string piped;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
      piped.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_fds[0]);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(piped, shown);
  }
}

// A quiet run on a terminal shows what it held at its first error line,
// and from then on shows each message as it comes: here while it is
// stopped at its first read of the database (strace stops it there).
TEST(QuietRun, OnATerminalTheFirstErrorLineEndsTheHolding) {
  if (!pty::available()) GTEST_SKIP() << pty::kMissing;
  if (!strace::available()) GTEST_SKIP() << strace::kMissing;
  const std::string cfg = config("missing/out.ans", "out.asc", "1 1 1 1 1 1 1 0");
  int ordinal = 0;
  for (const strace::Call& call :
       strace::trace(QRVN_BINARY, Dir(cfg).dir.path, {"-quiet", "n1"}, "read")) {
    if (ordinal == 0 && call.line.find("DATABASE.QV>") != std::string::npos) ordinal = call.ordinal;
  }
  ASSERT_GT(ordinal, 0);
  Dir d(cfg);
  const std::string log = d.dir.path + "/../.qrvn-stop-trace-" + std::to_string(getpid());
  pty::Terminal terminal = pty::start(
      strace::kStrace, d.dir.path,
      {"-qq", "-o", log, "-E", strace::kNoLeakCheck, "-e", "trace=read", "-e",
       "inject=read:signal=SIGSTOP:when=" + std::to_string(ordinal), QRVN_BINARY, "-quiet", "n1"});
  const std::string before = std::string(kBanner) + "\nCannot open ANSI bulletin file!\n" +
                             ": No such file or directory\n\nSearching for part 1...\n\n";
  EXPECT_TRUE(pty::read_until(terminal, before, 30000)) << terminal.shown;
  EXPECT_TRUE(strace::wait_for_traced(log, "stopped by SIGSTOP", 1)) << e2e::read_file(log);
  pty::read_shown(terminal);
  EXPECT_EQ(terminal.shown, before);  // all of it shown while the run is stopped
  pid_t run = strace::traced_child(terminal.pid);
  EXPECT_GT(run, 0);
  if (run > 0) kill(run, SIGCONT);
  EXPECT_EQ(pty::finish(terminal), 1);
  unlink(log.c_str());
  EXPECT_EQ(terminal.shown,
            before + "Found it!  Creating bulletins... \n\nFinished ASCII bulletin out.asc.\n");
}

}  // namespace
