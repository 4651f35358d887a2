// Whole runs of the built program in a temporary directory: console text,
// exit status and every file it leaves behind.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "pty_support.h"

namespace {

using e2e::file_exists;
using e2e::kBanner;
using e2e::read_file;
using e2e::run_qrvn;
using e2e::RunResult;
using e2e::TempDir;
using e2e::write_file;

using e2e::list_dir;
using Names = std::vector<std::string>;

// Part 1's first candidate is the 1 in the first line, part 7's the 7 and
// part 8's the 8; part 3 has no candidate before its marker and is never
// found; part 8 has no end marker.
constexpr const char* kDatabase =
    "Base 1-7 8\r\n"
    "1\r\nThe first part.\r\n"
    "2\r\nThe second part.\r\n"
    "3\r\nThe third part.\r\n"
    "4\r\nThe fourth part.\r\n"
    "5\r\nThe fifth part.\r\n"
    "6\r\nThe sixth part.\r\n"
    "7\r\nThe seventh part,\r\nin two lines.\r\n"
    "8\r\nThe eighth part never ends.\r\n";

constexpr const char* kNames = "Default 7 0 0\r\nCapitals 14 1 0\r\nAnn_Lee 12 0 1\r\n";

constexpr const char* kTitle =
    "                 Quorvanth Bulletin Maker    by Hollisbrey\r\n"
    "                -------------------------------------------";
constexpr const char* kSeventh = "\r\nThe seventh part,\r\nin two lines.\r\n";

std::string head(const std::string& ansi, const std::string& ascii, const std::string& numbers) {
  return ansi + " " + ascii + " " + numbers + "\r\n";
}

std::string searching(const std::string& part) {
  return "\nSearching for part " + part + "...\n\n" + "Found it!  Creating bulletins... \n";
}

std::string finished(const std::string& ansi, const std::string& ascii) {
  std::string out = "\n";
  if (!ansi.empty()) out += "Finished ANSI bulletin " + ansi + ".\n";
  if (!ascii.empty()) out += "Finished ASCII bulletin " + ascii + ".\n";
  return out;
}

void expect_run(const RunResult& got, int status, const std::string& out, const std::string& err) {
  EXPECT_EQ(got.status, status);
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, err);
}

struct Base {
  TempDir dir;
  explicit Base(const std::string& config, const std::string& database = kDatabase) {
    if (!config.empty()) write_file(dir / "QRVN.CFG", config);
    if (!database.empty()) write_file(dir / "DATABASE.QV", database);
  }
  std::string file(const std::string& name) const { return read_file(dir / name); }
  Names files() const { return list_dir(dir.path); }
  RunResult run(const std::vector<std::string>& args = {}, e2e::RunOptions options = {}) const {
    return run_qrvn(dir.path, args, options);
  }
};

TEST(RunTest, CompleteRunMakesBothBulletins) {
  std::string config = head("out.ans", "out.asc", "1 1 1 1 1 1 1 0") + kNames;
  Base base(config);
  write_file(base.dir / "out.asc", "an earlier bulletin");
  RunResult got = base.run({"n7"});
  expect_run(got, 0, kBanner + searching("7") + finished("out.ans", "out.asc"), "");
  EXPECT_EQ(base.file("out.asc"), std::string("@CLS@@MOREON@") + kTitle + kSeventh + "@MOREOFF@");
  EXPECT_EQ(base.file("out.ans").substr(0, 12), "\x1b[2J@MOREON@");
  EXPECT_EQ(base.file("QRVN.CFG"), config);
  EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));
}

// Bulletin names come from QRVN.CFG, which the board's account may write:
// the console shows a control byte in one as '?', so no escape sequence
// reaches the terminal of whoever runs qrvn. The files get the names as
// written.
TEST(RunTest, NamesAreShownWithoutControlBytes) {
  const std::string ansi = "a\x1b]0;x\x07.ans";
  const std::string ascii = "b\x7f\x1b[2J.asc";
  Base base(head(ansi, ascii, "1 1 1 1 1 1 1 0") + kNames);
  RunResult got = base.run({"n7"});
  expect_run(got, 0, kBanner + searching("7") + finished("a?]0;x?.ans", "b??[2J.asc"), "");
  EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG", ansi, ascii}));
}

TEST(RunTest, AsciiBulletinCodesFollowTheSwitchesAndMoreoff) {
  struct Case {
    const char* numbers;  // the eight numbers of the head record
    std::vector<std::string> args;
    const char* part;
    bool ansi;
    std::string expected;
    std::string err = "";
  };
  const std::string seventh = std::string(kTitle) + kSeventh;
  const std::string first = std::string(kTitle) + "\r\nThe first part.\r\n";
  const Case cases[] = {
      {"1 1 1 1 1 0 0 0", {"n7"}, "7", true, seventh},
      {"1 1 1 0 0 1 0 0", {"n7"}, "7", true, "@CLS@" + seventh},
      {"1 1 1 0 0 0 1 0", {"N7"}, "7", true, "@MOREON@" + seventh + "@MOREOFF@"},
      {"1 1 1 0 0 1 1 0", {"n7", "-MOREOFF"}, "7", true, "@CLS@@MOREON@" + seventh},
      {"1 1 1 1 1 2 2 0", {"n7", "-moreoff"}, "7", true, seventh},
      {"1 1 1 0 1 1 1 0", {"-noansi", "n7"}, "7", false, "@CLS@@MOREON@" + seventh + "@MOREOFF@"},
      // Random mode with no volume in play shows part 1.
      {"0 0 0 0 0 0 1 0", {}, "1", true, "@MOREON@" + first + "@MOREOFF@"},
      {"2 0 0 0 0 0 0 0", {"-bogus"}, "1", true, first, "qrvn: ignoring argument '-bogus'\n"},
  };
  for (const Case& k : cases) {
    std::string config = head("out.ans", "out.asc", k.numbers) + kNames;
    Base base(config);
    RunResult got = base.run(k.args);
    SCOPED_TRACE(k.numbers);
    expect_run(got, 0, kBanner + searching(k.part) + finished(k.ansi ? "out.ans" : "", "out.asc"), k.err);
    EXPECT_EQ(base.file("out.asc"), k.expected);
    EXPECT_EQ(file_exists(base.dir / "out.ans"), k.ansi);
    EXPECT_EQ(base.file("QRVN.CFG"), config);
  }
}

TEST(RunTest, MissingConfigurationTouchesNothing) {
  Base base("");
  write_file(base.dir / "out.asc", "old");
  RunResult got = base.run({"n7"});
  expect_run(got, 1, kBanner + std::string("\nCannot open Quorvanth configuration file!\n"),
             ": No such file or directory\n");
  EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "out.asc"}));
  EXPECT_EQ(base.file("out.asc"), "old");
}

// On a terminal a fatal exit gives the normal text cursor back, after its
// message and error line.
TEST(RunTest, FatalExitOnATerminalRestoresTheCursor) {
  if (!pty::available()) GTEST_SKIP() << pty::kMissing;
  Base base("");
  pty::Terminal terminal = pty::start(QRVN_BINARY, base.dir.path, {"n7"});
  EXPECT_EQ(pty::finish(terminal), 1);
  EXPECT_EQ(terminal.shown, kBanner + std::string("\nCannot open Quorvanth configuration file!\n") +
                                ": No such file or directory\n\x1b[?25h\x1b[0 q");
}

TEST(RunTest, ConfigurationOrDatabaseThatIsADirectoryCannotBeOpened) {
  {
    Base base("");
    ASSERT_EQ(mkdir((base.dir / "QRVN.CFG").c_str(), 0755), 0);
    expect_run(base.run({"n7"}), 1, kBanner + std::string("\nCannot open Quorvanth configuration file!\n"),
               ": Is a directory\n");
    EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
  }
  {
    Base base(head("out.ans", "out.asc", "1 1 1 1 1 1 1 0") + kNames, "");
    ASSERT_EQ(mkdir((base.dir / "DATABASE.QV").c_str(), 0755), 0);
    expect_run(base.run({"n7"}), 1, kBanner + std::string("\nCannot open Quorvanth database!\n"),
               ": Is a directory\n");
    EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
  }
}

TEST(RunTest, BothBulletinsOffEndsAfterTheBannerButStillAdvancesTheCounter) {
  Base base(head("out.ans", "out.asc", "1 1 1 1 1 1 1 7") + kNames);
  expect_run(base.run({"-noansi", "-NOASCII"}), 1, kBanner, "");
  EXPECT_EQ(base.file("QRVN.CFG"), head("out.ans", "out.asc", "1 1 1 1 1 1 1 8") + kNames);
  EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));

  Base none(head("NONE", "NONE", "1 1 1 1 1 1 1 0") + kNames);
  expect_run(none.run({"n7"}), 1, kBanner, "");
  EXPECT_EQ(none.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
}

TEST(RunTest, NoneIsCaseSensitive) {
  Base base(head("none", "NONE", "1 1 1 1 1 1 1 0") + kNames);
  expect_run(base.run({"n7"}), 0, kBanner + searching("7") + finished("none", ""), "");
  EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG", "none"}));
}

// A run that stops before a bulletin is complete keeps the earlier
// bulletins exactly and leaves no temporary file.
TEST(RunTest, StoppedRunsKeepEarlierBulletins) {
  struct Case {
    const char* name;
    std::string database;
    std::string arg;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"missing database", "", "n7", "\nCannot open Quorvanth database!\n", ": No such file or directory\n"},
      {"part not found", kDatabase, "n3", "\nSearching for part 3...\n\n", ""},
      {"offset beyond the end", kDatabase, "n300", "\nSearching for part 300...\n\n", ""},
      {"database ends early", kDatabase, "n8", searching("8"), ""},
      {"Ctrl-Z before the end marker", "Base 7\r\n7\r\nSeventh\x1a\r\n8\r\n", "n7", searching("7"), ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Base base(head("out.ans", "out.asc", "1 1 1 1 1 1 1 0") + kNames, k.database);
    write_file(base.dir / "out.ans", "old ANSI");
    write_file(base.dir / "out.asc", "old ASCII");
    expect_run(base.run({k.arg}), 1, kBanner + k.out, k.err);
    EXPECT_EQ(base.file("out.ans"), "old ANSI");
    EXPECT_EQ(base.file("out.asc"), "old ASCII");
    Names expected{"QRVN.CFG", "out.ans", "out.asc"};
    if (!k.database.empty()) expected.insert(expected.begin(), "DATABASE.QV");
    EXPECT_EQ(base.files(), expected);
  }
}

// The run goes on with the other bulletin but fails in the end: cron and
// systemd must see that a bulletin was not made.
TEST(RunTest, BulletinThatCannotBeCreatedIsSwitchedOff) {
  struct Case {
    std::string config;
    std::vector<std::string> args;
    std::string out;  // after the banner
    std::string err;
    int status;
    Names made;  // the files the run leaves, besides the two inputs and adir
  };
  const std::string ascii_error = "\nCannot open ASCII bulletin file!\n";
  const std::string ansi_error = "\nCannot open ANSI bulletin file!\n";
  const std::string no_file = ": No such file or directory\n";
  const Case cases[] = {
      {head("out.ans", "missing/out.asc", "1 1 1 0 0 0 0 0"), {"n7"}, ascii_error + searching("7") + finished("out.ans", ""),
       no_file, 1, {"out.ans"}},
      {head("out.ans", "adir", "1 1 1 0 0 0 0 0"), {"n7"}, ascii_error + searching("7") + finished("out.ans", ""),
       ": Is a directory\n", 1, {"out.ans"}},
      {head("adir", "out.asc", "1 1 1 0 0 0 0 0"), {"n7"}, ansi_error + searching("7") + finished("", "out.asc"),
       ": Is a directory\n", 1, {"out.asc"}},
      {head("missing/a", "missing/b", "1 1 1 0 0 0 0 0"), {"n7"}, ansi_error + ascii_error, no_file + no_file, 1, {}},
      // A head record of one path: the ASCII path is empty, and with no
      // volume in play the part is 1.
      {"out.ans\r\n", {}, ascii_error + searching("1") + finished("out.ans", ""), no_file, 1, {"out.ans"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.config);
    Base base(k.config);
    ASSERT_EQ(mkdir((base.dir / "adir").c_str(), 0755), 0);
    expect_run(base.run(k.args), k.status, kBanner + k.out, k.err);
    EXPECT_EQ(list_dir(base.dir / "adir"), Names{});
    EXPECT_FALSE(file_exists(base.dir / "missing"));
    Names expected{"DATABASE.QV", "QRVN.CFG", "adir"};
    expected.insert(expected.end(), k.made.begin(), k.made.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(base.files(), expected);
    if (k.made == Names{"out.asc"}) {
      EXPECT_EQ(base.file("out.asc"), std::string(kTitle) + kSeventh);
    }
  }
}

// Part 212 is searched from byte 222000 of the file, CRs counted. A copy
// of the part just before that offset must not be taken, and a marker that
// is the first candidate after it is not accepted.
TEST(RunTest, SearchStartsAtTheSeekBand) {
  std::string filler;
  while (filler.size() < 223000) filler += "Filler line.\r\n";
  auto place = [](std::string db, size_t offset, const std::string& text) {
    return db.replace(offset, text.size(), text);
  };
  std::string config = head("NONE", "out.asc", "1 1 1 0 0 0 0 0") + kNames;
  {
    std::string db = place(filler, 221900, "2;; 212\r\nWrong.\r\n213\r\n");
    db = place(db, 222000, "2;; 212\r\nThe part two hundred and twelve.\r\n213\r\n");
    Base base(config, db);
    expect_run(base.run({"n212"}), 0, kBanner + searching("212") + finished("", "out.asc"), "");
    EXPECT_EQ(base.file("out.asc"), std::string(kTitle) + "The part two hundred and twelve.\r\n");
  }
  {
    Base base(config, place(filler, 222000, "212\r\nFirst candidate.\r\n213\r\n"));
    expect_run(base.run({"n212"}), 1, kBanner + std::string("\nSearching for part 212...\n\n"), "");
    EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
  }
}

TEST(RunTest, SymbolicLinkBulletinReplacesItsTarget) {
  Base base(head("out.ans", "out.asc", "1 1 1 0 0 0 0 0") + kNames);
  ASSERT_EQ(mkdir((base.dir / "real").c_str(), 0755), 0);
  write_file(base.dir / "real/target.asc", "old");
  ASSERT_EQ(symlink("real/target.asc", (base.dir / "out.asc").c_str()), 0);
  expect_run(base.run({"n7"}), 0, kBanner + searching("7") + finished("out.ans", "out.asc"), "");
  char link[64] = {};
  ASSERT_GT(readlink((base.dir / "out.asc").c_str(), link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "real/target.asc");
  EXPECT_EQ(base.file("real/target.asc"), std::string(kTitle) + kSeventh);
  EXPECT_EQ(list_dir(base.dir / "real"), Names{"target.asc"});
}

TEST(RunTest, SequentialRunsWriteTheCounterBack) {
  // Odd layout on input; the rewrite has the file's own format.
  Base base("  out.ans\tout.asc 1 1 1\r\n0 0\r\n0 0 7\r\n\r\nDefault 7 0 0 Capitals 14 1 0\r\nAnn_Lee 12 0 1\r\n");
  ASSERT_EQ(chmod((base.dir / "QRVN.CFG").c_str(), 0600), 0);
  expect_run(base.run({"-XVOR"}), 0, kBanner + searching("7") + finished("out.ans", "out.asc"), "");
  const std::string rewritten = head("out.ans", "out.asc", "1 0 1 0 0 0 0 8") + kNames;
  EXPECT_EQ(base.file("QRVN.CFG"), rewritten);
  EXPECT_EQ(base.file("out.asc"), std::string(kTitle) + kSeventh);
  struct stat st;
  ASSERT_EQ(stat((base.dir / "QRVN.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // The counter moves on even when the run then stops.
  expect_run(base.run(), 1, kBanner + searching("8"), "");
  EXPECT_EQ(base.file("QRVN.CFG"), head("out.ans", "out.asc", "1 0 1 0 0 0 0 9") + kNames);

  // A fixed part leaves the file alone, volume options included.
  expect_run(base.run({"n7", "-pel"}), 0, kBanner + searching("7") + finished("out.ans", "out.asc"), "");
  EXPECT_EQ(base.file("QRVN.CFG"), head("out.ans", "out.asc", "1 0 1 0 0 0 0 9") + kNames);
  EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"}));
}

TEST(RunTest, FailedWriteBackKeepsTheOldConfiguration) {
  std::string config = head("out.ans", "out.asc", "1 1 1 0 0 0 0 7") + kNames;
  for (int i = 0; i < 20; ++i) config += "Name" + std::to_string(i) + " 1 0 1\r\n";
  Base base(config);
  e2e::RunOptions limit;
  limit.file_size_limit = 200;  // below the new file, above the console text
  expect_run(base.run({}, limit), 1, kBanner + std::string("\nCannot write to Quorvanth configuration file!\n"),
             ": File too large\n");
  EXPECT_EQ(base.file("QRVN.CFG"), config);
  EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG"}));
}

TEST(RunTest, FailedAsciiWriteKeepsTheEarlierBulletinAndTheRunGoesOn) {
  std::string long_text;
  while (long_text.size() < 3000) long_text += "A line of the long part.\r\n";
  Base base(head("NONE", "out.asc", "0 0 0 0 0 1 1 0") + kNames, "Base 1\r\n1\r\n" + long_text + "2\r\n");
  write_file(base.dir / "out.asc", "old ASCII");
  e2e::RunOptions limit;
  limit.file_size_limit = 1000;
  expect_run(base.run({}, limit), 1,
             kBanner + searching("1") + "\nCannot write ASCII bulletin file!\n" + "\n", ": File too large\n");
  EXPECT_EQ(base.file("out.asc"), "old ASCII");
  EXPECT_EQ(base.files(), (Names{"DATABASE.QV", "QRVN.CFG", "out.asc"}));

  // The same run without the limit makes the whole bulletin.
  expect_run(base.run(), 0, kBanner + searching("1") + finished("", "out.asc"), "");
  std::string crlf_text = "\r\n" + long_text;
  EXPECT_EQ(base.file("out.asc"), std::string("@CLS@@MOREON@") + kTitle + crlf_text + "@MOREOFF@");
}

}  // namespace
