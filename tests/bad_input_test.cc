// Bad input of every kind, run through the built program: what it prints,
// its exit status and what it leaves on disk. docs/bad_input.md lists each
// case with the test that backs it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"
#include "output_file.h"

namespace {

using e2e::kBanner;
using e2e::RunResult;
using Names = std::vector<std::string>;

const std::string kOpenAnsi = "\nCannot open ANSI bulletin file!\n";
const std::string kOpenAscii = "\nCannot open ASCII bulletin file!\n";
const std::string kWriteAnsi = "\nCannot write ANSI bulletin file!\n";
const std::string kWriteAscii = "\nCannot write ASCII bulletin file!\n";
const std::string kNoFile = ": No such file or directory\n";
const std::string kTooLarge = ": File too large\n";
const std::string kFound = "Found it!  Creating bulletins... \n";

std::string searching(const std::string& part) { return "\nSearching for part " + part + "...\n\n"; }

// The console text of a run that made the bulletins named (empty: off).
std::string completed(const std::string& part, const std::string& ansi, const std::string& ascii) {
  std::string out = kBanner + searching(part) + kFound + "\n";
  if (!ansi.empty()) out += "Finished ANSI bulletin " + ansi + ".\n";
  if (!ascii.empty()) out += "Finished ASCII bulletin " + ascii + ".\n";
  return out;
}

using e2e::crlf;

// Part 1's first candidate is the 1 in the title line, part 2's the 2 and
// part -5's the "-" in "1-2"; part 1 and part 2 hold one line each, part -5
// the line "Minus five.".
constexpr const char* kDatabase =
    "Base 1-2\r\n"
    "1\r\nThe first part.\r\n"
    "2\r\nThe second part.\r\n"
    "3\r\n"
    "-5\r\nMinus five.\r\n-4\r\n";

const std::string kAsciiTitle =
    "                 Quorvanth Bulletin Maker    by Hollisbrey\r\n"
    "                -------------------------------------------";

const std::string kAnsiTitle =
    "\x1b[40m\x1b[17C\x1b[0;1;36mQuorvanth Bulletin Maker    \x1b[34mby Hollisbrey\r\n"
    "\x1b[16C\x1b[0;36m" + std::string(43, '\xc4');

const std::string kAnsiTrailer = "\r\n\x1b[0m255D";

// Both bulletins, no BBS codes, part fixed on the command line.
const std::string kHead = "out.ans out.asc 1 1 1 0 0 0 0 0\r\n";
const std::string kNames = "Default 7 0 0\r\nCapitals 14 1 0\r\n";

// A run directory holding QRVN.CFG and DATABASE.QV.
struct Dir {
  e2e::TempDir dir;
  explicit Dir(const std::string& config, const std::string& database = kDatabase) {
    e2e::write_file(dir / "QRVN.CFG", config);
    e2e::write_file(dir / "DATABASE.QV", database);
  }
  std::string file(const std::string& name) const { return e2e::read_file(dir / name); }
  Names files() const {
    Names names = e2e::list_dir(dir.path);
    std::sort(names.begin(), names.end());
    return names;
  }
  RunResult run(const std::vector<std::string>& args = {}, e2e::RunOptions options = {}) const {
    return e2e::run_qrvn(dir.path, args, options);
  }
};

void expect_run(const RunResult& got, int status, const std::string& out, const std::string& err) {
  EXPECT_EQ(got.status, status);
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, err);
}

const Names kInputsOnly{"DATABASE.QV", "QRVN.CFG"};
const Names kBothBulletins{"DATABASE.QV", "QRVN.CFG", "out.ans", "out.asc"};

// ---------------------------------------------------------------------------
// QRVN.CFG
// ---------------------------------------------------------------------------

// Nothing before the first field: both paths are empty, so neither bulletin
// can be created and the run ends after the two messages.
TEST(BadConfiguration, EmptyOrBlankFileMakesNoBulletin) {
  const std::string cases[] = {
      "",
      " \t\r\n\v\f\r\n",
      std::string("\0\0\0\n", 4),
      "\x1a" + kHead + kNames,  // Ctrl-Z first: nothing after it is read
  };
  for (const std::string& config : cases) {
    SCOPED_TRACE(::testing::PrintToString(config));
    Dir d(config);
    expect_run(d.run(), 1, kBanner + kOpenAnsi + kOpenAscii, kNoFile + kNoFile);
    EXPECT_EQ(d.files(), kInputsOnly);
    EXPECT_EQ(d.file("QRVN.CFG"), config);
  }
}

// Fields the file does not supply are 0: no BBS codes, no name record (the
// ANSI default colour is light grey on black), or a record whose unread
// numbers are 0.
TEST(BadConfiguration, TruncatedFileLeavesTheRestZero) {
  struct Case {
    const char* config;
    const char* default_colour;
  };
  const Case cases[] = {
      {"out.ans out.asc 1 1", "\x1b[0;37;40m"},
      {"out.ans out.asc 1 1 1 0 0 0 0 0\r\nDefault 15", "\x1b[1;37;40m"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.config);
    Dir d(k.config);
    expect_run(d.run({"n1"}), 0, completed("1", "out.ans", "out.asc"), "");
    EXPECT_EQ(d.file("out.asc"), kAsciiTitle + "\r\nThe first part.\r\n");
    EXPECT_EQ(d.file("out.ans"), kAnsiTitle + k.default_colour + "\r\nThe first part.\r\n" + kAnsiTrailer);
    EXPECT_EQ(d.file("QRVN.CFG"), k.config);
  }
}

// Binary bytes are tokens like any others: the paths become file names as
// they stand, a byte that is no digit stops the head read, and with no
// volume in play the random part is 1.
TEST(BadConfiguration, BinaryFileIsReadAsTokens) {
  const char bytes[] = "\xff\xfe\0\x01\x02\x1b[2J\x80 \x90\x91 \0\x07 12 \x1a after";
  const std::string config(bytes, sizeof bytes - 1);
  const std::string ansi = "\xff\xfe";
  const std::string ascii = "\x01\x02\x1b[2J\x80";
  Dir d(config);
  // The console shows the control bytes of a name as '?'.
  expect_run(d.run(), 0, completed("1", ansi, "???[2J\x80"), "");
  Names expected{"DATABASE.QV", "QRVN.CFG", ansi, ascii};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(d.files(), expected);
  EXPECT_EQ(d.file(ascii), kAsciiTitle + "\r\nThe first part.\r\n");
  EXPECT_EQ(d.file("QRVN.CFG"), config);
}

// Every number keeps its low 16 bits, read as signed, and the write-back
// stores the wrapped values: day 65535 is -1, a part the database lacks,
// and advances to 0 (random mode from then on).
// A QRVN.CFG saved on Windows or written for DOS. A UTF-8 byte-order mark
// is skipped (it once became the start of the ANSI bulletin's name), and
// the sequential write-back leaves it out. UTF-16 and a DOS path are read
// byte for byte, as ever: qvdb config names them.
TEST(BadConfiguration, FromAWindowsOrDosMachine) {
  Dir bom("\xEF\xBB\xBFout.ans out.asc 1 1 1 0 0 0 0 2\r\n" + kNames);
  expect_run(bom.run(), 0, completed("2", "out.ans", "out.asc"), "");
  EXPECT_EQ(bom.files(), kBothBulletins);
  EXPECT_EQ(bom.file("QRVN.CFG"), "out.ans out.asc 1 1 1 0 0 0 0 3\r\n" + kNames);

  // Each character in two bytes, low first, NUL (a blank) high.
  std::string utf16 = "\xFF\xFE";
  for (char c : crlf("out.ans out.asc 1 1 1 0 0 0 0 0\n")) utf16 += std::string{c, '\0'};
  Dir wide(utf16);
  expect_run(wide.run(), 0, completed("1", "\xFF\xFEo", "u"), "");
  EXPECT_EQ(wide.files(), (Names{"DATABASE.QV", "QRVN.CFG", "u", "\xFF\xFEo"}));

  Dir dos("C:\\BBS\\OUT.ANS NONE 1 1 1 0 0 0 0 0\r\n" + kNames);
  expect_run(dos.run({"n1"}), 0, completed("1", "C:\\BBS\\OUT.ANS", ""), "");
  EXPECT_EQ(dos.files(), (Names{"C:\\BBS\\OUT.ANS", "DATABASE.QV", "QRVN.CFG"}));
}

TEST(BadConfiguration, NumbersOutOfRangeKeepTheirLowSixteenBits) {
  Dir d("out.ans out.asc 65537 1 1 0 0 0 0 65535\r\nName 99999 -65537 1\r\nBig 1234567890123 +7 -0\r\n");
  expect_run(d.run(), 1, kBanner + searching("-1"), "");
  EXPECT_EQ(d.file("QRVN.CFG"),
            "out.ans out.asc 1 1 1 0 0 0 0 0\r\nName -31073 -1 1\r\nBig 1227 7 0\r\n");
  EXPECT_EQ(d.files(), kInputsOnly);
}

// A path keeps its first 59 characters and a name its first 19; the rest of
// the token is dropped, also from the file written back.
TEST(BadConfiguration, OverLongTokensKeepTheirFirstCharacters) {
  const std::string path(70, 'p');
  const std::string name(25, 'N');
  Dir d("NONE " + path + " 1 1 1 0 0 0 0 1\r\n" + kNames + name + " 1 0 1\r\n");
  expect_run(d.run(), 0, completed("1", "", path.substr(0, 59)), "");
  EXPECT_EQ(d.file("QRVN.CFG"), "NONE " + path.substr(0, 59) + " 1 1 1 0 0 0 0 2\r\n" + kNames +
                                    name.substr(0, 19) + " 1 0 1\r\n");
  EXPECT_EQ(d.file(path.substr(0, 59)), kAsciiTitle + "\r\nThe first part.\r\n");
  EXPECT_EQ(d.files(), (Names{"DATABASE.QV", "QRVN.CFG", path.substr(0, 59)}));
}

// Records beyond 50 are neither used nor written back. The 51st names
// "The", which stands in the part, and colours nothing.
TEST(BadConfiguration, RecordsBeyondFiftyAreDropped) {
  std::string fifty = kNames;
  for (int i = 2; i < 50; ++i) fifty += "Name" + std::to_string(i) + " 1 0 1\r\n";
  Dir d(kHead.substr(0, kHead.size() - 3) + "1\r\n" + fifty + "The 12 0 1\r\nMore 1 0 1\r\n");
  expect_run(d.run(), 0, completed("1", "out.ans", "out.asc"), "");
  EXPECT_EQ(d.file("QRVN.CFG"), kHead.substr(0, kHead.size() - 3) + "2\r\n" + fifty);
  EXPECT_EQ(d.file("out.ans"), kAnsiTitle + "\x1b[0;37;40m\r\nThe first part.\r\n" + kAnsiTrailer);
}

// ---------------------------------------------------------------------------
// DATABASE.QV
// ---------------------------------------------------------------------------

// The data ends before the part: a silent stop after the searching message;
// the bulletins of the earlier run stay as they were, no temporary is left.
TEST(BadDatabase, EndingBeforeThePartKeepsTheEarlierBulletins) {
  const std::string cases[] = {
      "",
      "\x1a",
      "Base 1\r\n\x1a" "1\r\nThe first part.\r\n2\r\n",  // a Ctrl-Z before the part
      std::string("Base\0 1\0\r\n", 10),                 // one candidate only
  };
  for (const std::string& database : cases) {
    SCOPED_TRACE(::testing::PrintToString(database));
    Dir d(kHead + kNames, database);
    e2e::write_file(d.dir / "out.ans", "old ANSI");
    e2e::write_file(d.dir / "out.asc", "old ASCII");
    expect_run(d.run({"n1"}), 1, kBanner + searching("1"), "");
    EXPECT_EQ(d.file("out.ans"), "old ANSI");
    EXPECT_EQ(d.file("out.asc"), "old ASCII");
    EXPECT_EQ(d.files(), kBothBulletins);
  }
}

// NUL, bytes above 0x7F and every other byte but Ctrl-Z are text; a name
// right after a byte above 0x7F is highlighted.
TEST(BadDatabase, NulAndHighBytesAreOrdinaryCharacters) {
  const std::string text("\n\0caf\xe9 \xc4" "Esk\xff", 12);
  Dir d(kHead + kNames + "Esk 15 4 1\r\n", "Base 1\r\n1" + crlf(text) + "2\r\n");
  expect_run(d.run({"n1"}), 0, completed("1", "out.ans", "out.asc"), "");
  EXPECT_EQ(d.file("out.asc"), kAsciiTitle + crlf(text));
  const std::string body = std::string("\r\n\0caf\xe9 \xc4", 9) + "\x1b[1;37;41mEsk\x1b[0;37;40m\xff";
  EXPECT_EQ(d.file("out.ans"), kAnsiTitle + "\x1b[0;37;40m" + body + kAnsiTrailer);
}

// A part longer than the 60,000-byte text buffer: the ASCII bulletin gets
// all of it, the ANSI bulletin its first 60,000 bytes.
TEST(BadDatabase, PartOverTheTextCapacity) {
  std::string text = "\n";
  while (text.size() < 70000) text += "abcdefghi\n";
  Dir d(kHead + kNames, "Base 1\r\n1" + crlf(text) + "2\r\n");
  expect_run(d.run({"n1"}), 0, completed("1", "out.ans", "out.asc"), "");
  EXPECT_EQ(d.file("out.asc"), kAsciiTitle + crlf(text));
  EXPECT_EQ(d.file("out.ans"), kAnsiTitle + "\x1b[0;37;40m" + crlf(text.substr(0, 60000)) + kAnsiTrailer);
}

// ---------------------------------------------------------------------------
// Bulletin paths
// ---------------------------------------------------------------------------

// A link is followed: to a missing file in a directory that exists, the
// file is created there; into a missing directory or round in a circle,
// the bulletin cannot be created. The links themselves stay.
TEST(BadBulletinPath, LinksThatPointNowhereOrInACircle) {
  struct Case {
    const char* target;  // of the link out.asc
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"real/new.asc", completed("1", "", "out.asc"), "", 0},
      {"gone/new.asc", kBanner + kOpenAscii, kNoFile, 1},
      {"loop.asc", kBanner + kOpenAscii, ": Too many levels of symbolic links\n", 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.target);
    Dir d("NONE out.asc 1 1 1 0 0 0 0 0\r\n" + kNames);
    ASSERT_EQ(mkdir((d.dir / "real").c_str(), 0755), 0);
    ASSERT_EQ(symlink(k.target, (d.dir / "out.asc").c_str()), 0);
    ASSERT_EQ(symlink("out.asc", (d.dir / "loop.asc").c_str()), 0);
    expect_run(d.run({"n1"}), k.status, k.out, k.err);
    EXPECT_EQ(d.files(), (Names{"DATABASE.QV", "QRVN.CFG", "loop.asc", "out.asc", "real"}));
    char link[64] = {};
    ASSERT_GT(readlink((d.dir / "out.asc").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, k.target);
    Names made = e2e::list_dir(d.dir / "real");
    EXPECT_EQ(made, k.status == 0 ? Names{"new.asc"} : Names{});
    if (k.status == 0) {
      EXPECT_EQ(d.file("real/new.asc"), kAsciiTitle + "\r\nThe first part.\r\n");
    }
  }
}

// ---------------------------------------------------------------------------
// Writes that fail
// ---------------------------------------------------------------------------

// Both bulletins over the file-size limit: each gets its message where its
// closing line would be, both earlier files stay, status 1.
TEST(FailedWrite, BothBulletinsOverTheFileSizeLimit) {
  std::string text = "\n";
  while (text.size() < 3000) text += "A line of the long part.\n";
  Dir d(kHead + kNames, "Base 1\r\n1" + crlf(text) + "2\r\n");
  e2e::write_file(d.dir / "out.ans", "old ANSI");
  e2e::write_file(d.dir / "out.asc", "old ASCII");
  e2e::RunOptions limit;
  limit.file_size_limit = 1000;
  expect_run(d.run({"n1"}, limit), 1, kBanner + searching("1") + kFound + kWriteAscii + "\n" + kWriteAnsi,
             kTooLarge + kTooLarge);
  EXPECT_EQ(d.file("out.ans"), "old ANSI");
  EXPECT_EQ(d.file("out.asc"), "old ASCII");
  EXPECT_EQ(d.files(), kBothBulletins);
}

// A full disk fails the write as the file-size limit does, with ENOSPC: the
// new contents are dropped and the old file stays. /dev/full stands in for
// the temporary file (the target is an ordinary file).
TEST(FailedWrite, FullDiskKeepsTheOldFile) {
  e2e::TempDir dir;
  e2e::write_file(dir / "out.asc", "old ASCII");
  OutputFile file;
  int error = 0;
  ASSERT_TRUE(output_create(file, (dir / "out.asc").c_str(), error));
  ASSERT_EQ(unlink(file.temporary), 0);
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ASSERT_EQ(dup2(full, file.fd), file.fd);
  close(full);
  dos_puts(file.writer, "new contents\n");
  EXPECT_FALSE(output_commit(file, error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_EQ(e2e::read_file(dir / "out.asc"), "old ASCII");
  EXPECT_EQ(e2e::list_dir(dir.path), Names{"out.asc"});
}

// ---------------------------------------------------------------------------
// Part numbers and arguments
// ---------------------------------------------------------------------------

// A number after "n" keeps its low 16 bits, read as signed; below 50 (zero
// and negative numbers included) the search starts at byte 0.
TEST(BadPartNumber, HugeAndNegativeNumbersWrap) {
  struct Case {
    const char* arg;
    const char* part;
    const char* text;  // nullptr: not found
  };
  const Case cases[] = {
      {"n99999", "-31073", nullptr},
      {"n4294967297", "1", "\r\nThe first part.\r\n"},
      {"n65536", "0", nullptr},
      {"n-5", "-5", "Minus five.\r\n"},  // the LF behind "-5" is the test's
      {"n-32768", "-32768", nullptr},
      {"n", "0", nullptr},
      {"n+2x", "2", "\r\nThe second part.\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arg);
    Dir d("NONE out.asc 1 1 1 0 0 0 0 0\r\n" + kNames);
    RunResult got = d.run({k.arg});
    if (k.text == nullptr) {
      expect_run(got, 1, kBanner + searching(k.part), "");
      EXPECT_EQ(d.files(), kInputsOnly);
    } else {
      expect_run(got, 0, completed(k.part, "", "out.asc"), "");
      EXPECT_EQ(d.file("out.asc"), kAsciiTitle + k.text);
    }
  }
}

// Arguments are lower-cased and compared whole; one that matches nothing is
// ignored, but any argument beginning with "n" after lower-casing fixes the
// part, "NOANSI" included.
TEST(OddArguments, UnknownIgnoredCaseFoldedAndNFixesThePart) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err = "";
  };
  const Case cases[] = {
      // Each ignored argument is named once, as it was typed, in order.
      {{"n1", "--noansi", "-x", "", "moreoff", "-n2", "\xc3\x89"}, 0, completed("1", "out.ans", "out.asc"),
       "qrvn: ignoring argument '--noansi'\nqrvn: ignoring argument '-x'\n"
       "qrvn: ignoring argument ''\nqrvn: ignoring argument 'moreoff'\nqrvn: ignoring argument '-n2'\n"
       "qrvn: ignoring argument '\xc3\x89'\n"},
      {{"-NoAnsi", "N1"}, 0, completed("1", "", "out.asc")},
      {{"NOANSI"}, 1, kBanner + searching("0")},
      {{"n2", "n1"}, 0, completed("1", "out.ans", "out.asc")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.args));
    Dir d(kHead + kNames);
    expect_run(d.run(k.args), k.status, k.out, k.err);
  }
}

}  // namespace
