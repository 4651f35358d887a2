// qvdb config: the likely mistakes found in a QRVN.CFG, each at its line
// and column; the scan that places them agrees with qrvn's own reader on
// every field; the reading is shown with each record in the colours the
// ANSI bulletin gives it; and the command's statuses and messages.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fuzz/config_review_properties.h"
#include "e2e_support.h"
#include "pty_support.h"
#include "qvdb_config_mend.h"
#include "qvdb_config_review.h"
#include "selection.h"

namespace {

const std::string kExample = e2e::read_file(QRVN_SOURCE_DIR "/examples/QRVN.CFG");

// Every directory exists but "nodir" and those under it.
bool exists_but_nodir(const std::string& dir) { return dir.rfind("nodir", 0) != 0; }

std::vector<std::string> warnings_of(const std::string& bytes) {
  ConfigReview review;
  review_config(bytes, exists_but_nodir, review);
  std::vector<std::string> out;
  for (const ConfigWarning& w : review.warnings) {
    out.push_back(std::to_string(w.at.line) + ":" + std::to_string(w.at.column) + ": " + w.message);
  }
  return out;
}

std::string crlf(const std::string& lf_text) {
  std::string out;
  for (char c : lf_text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

const std::string kHead = "QRVN.ANS QRVN.ASC 1 1 1 1 1 1 1 0\n";
const std::string kTable = "Default 7 0 0\nCapitals 14 1 0\n";

std::string records(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "N" + std::to_string(i) + " 7 0 1\n";
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  // Each warning: its "LINE:COLUMN: " and a part of its message; none when
  // empty.
  std::vector<std::pair<std::string, std::string>> expected;
};

// Reviews each case's bytes and checks its warnings, in order; stops at the
// first case with a different number of them.
template <size_t N>
void expect_warnings(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    std::vector<std::string> got = warnings_of(c.bytes);
    ASSERT_EQ(got.size(), c.expected.size()) << c.what << ":\n" << testing::PrintToString(got);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rfind(c.expected[i].first, 0), 0u) << c.what << ": " << got[i];
      EXPECT_NE(got[i].find(c.expected[i].second), std::string::npos) << c.what << ": " << got[i];
    }
  }
}

TEST(ConfigReview, FindsEachLikelyMistakeAtItsPlace) {
  const std::string long_path(60, 'p');
  const Case cases[] = {
      {"the example", kExample, {}},
      {"a volume flag of 2",
       crlf("A B 1 2 1 1 1 1 1 0\n" + kTable),
       {{"1:7: ", "xvor is 2, not 0 or 1: while a volume flag"}}},
      {"a switch of -1",
       crlf("A B 1 1 1 1 1 -1 1 0\n" + kTable),
       {{"1:15: ", "cls is -1, not 0 or 1: a switch is on only"}}},
      {"yes for a flag",
       crlf("A B yes 1 1 1 1 1 1 0\n" + kTable),
       {{"1:5: ", "pel: 'yes' is not a number: qrvn stops reading the head record here"}}},
      {"the letter O for day",
       crlf("A B 1 1 1 1 1 1 1 O\n" + kTable),
       {{"1:19: ", "day: 'O' is not a number"},
        {"2:1: ",
         "record 0 (O), foreground: 'Default' is not a number: qrvn ends the record here"}}},
      {"digits run into letters",
       crlf(kHead + "Default 7x 0 0\nCapitals 14 1 0\n"),
       {{"2:9: ",
         "record 0 (Default), foreground: '7x' is not a number: qrvn reads 7, and 'x' begins the "
         "next field"},
        {"2:10: ",
         "record 0 (Default), background: 'x' is not a number: qrvn ends the record here"},
        {"3:1: ", "record 1 (x), case mode: 'Capitals' is not a number"}}},
      {"a path of 60 characters",
       crlf(long_path + " B 1 1 1 1 1 1 1 0\n" + kTable),
       {{"1:1: ",
         "ansi: the path '" + long_path + "' is 60 characters long: qrvn keeps its first 59"}}},
      {"a path of 59 characters", crlf(long_path.substr(1) + " B 1 1 1 1 1 1 1 0\n" + kTable), {}},
      {"a name of 20 characters",
       crlf(kHead + kTable + "Abcdefghij_klmnopqrs 11 0 1\n"),
       {{"4:1: ",
         "record 2: the name 'Abcdefghij_klmnopqrs' is 20 characters long: qrvn keeps its first "
         "19, "
         "'Abcdefghij_klmnopqr'"}}},
      {"a name of 19 characters", crlf(kHead + kTable + "Abcdefghij_klmnopqr 11 0 1\n"), {}},
      {"51 records",
       crlf(kHead + records(51)),
       {{"52:1: ", "the name table holds 50 records: qrvn reads nothing"}}},
      {"50 records", crlf(kHead + records(50)), {}},
      {"colours outside the palette",
       crlf(kHead + "Default 16 8 0\nCapitals 15 7 0\nMarra -1 0 1\n"),
       {{"2:9: ", "record 0 (Default): foreground 16 is not a PC colour 0 to 15"},
        {"2:12: ", "record 0 (Default): background 8 is not a PC colour 0 to 7"},
        {"4:7: ", "record 2 (Marra): foreground -1 is not a PC colour 0 to 15"}}},
      {"a bulletin in a directory that does not exist",
       crlf("nodir/x.ans NONE 1 1 1 1 1 1 1 0\n" + kTable),
       {{"1:1: ", "ansi: the directory 'nodir' does not exist: qrvn cannot make this bulletin"}}},
      {"bulletins in the root and NONE", crlf("/x.ans NONE 1 1 1 1 1 1 1 0\n" + kTable), {}},
      {"LF line ends", kHead + kTable, {{"1:34: ", "the line ends are LF alone"}}},
      {"mixed line ends",
       crlf(kHead + "Default 7 0 0\n") + "Capitals 14 1 0\n",
       {{"3:16: ", "mixed line ends: this line ends with LF alone, others with CR LF"}}},
      {"LF after a Ctrl-Z is not read", crlf(kHead + kTable) + "\x1a\n", {}},
      {"a counter past 455",
       crlf("A B 1 1 1 1 1 1 1 456\n" + kTable),
       {{"1:19: ",
         "day is 456, not a part number 1 to 455: the next sequential run looks for part 456"}}},
      {"a counter of 455", crlf("A B 1 1 1 1 1 1 1 455\n" + kTable), {}},
  };
  expect_warnings(cases);
}

// Read as qrvn -shuffle reads it, day is a place of the shuffled order, 0
// and 1 to the last place; read plainly, a place past the last part is a
// mistake.
TEST(ConfigReview, ShuffledReviewReadsTheCounterAsAPlace) {
  struct Case {
    int day;
    bool shuffled;
    std::string warning;  // a part of the one warning, or none when empty
  };
  const std::string places = "not a place 1 to " + std::to_string(kLastShufflePlace);
  const Case cases[] = {
      {0, true, ""},
      {5000, true, ""},
      {kLastShufflePlace, true, ""},
      {kLastShufflePlace + 1, true, places + " of the shuffled order"},
      {-3, true, "day is -3, " + places},
      {5000, false, "day is 5000, not a part number 1 to 455"},
      {5000, false, "unless qrvn runs with -shuffle"},
      {-3, false,
       "day is -3, not a part number 1 to 455: the next sequential run looks for "
       "part -3, which no database holds, and fails"},
  };
  for (const Case& k : cases) {
    ConfigReview review;
    review_config(crlf("A B 1 1 1 1 1 1 1 " + std::to_string(k.day) + "\n" + kTable),
                  exists_but_nodir, review, k.shuffled);
    SCOPED_TRACE(testing::Message() << k.day << (k.shuffled ? " shuffled" : ""));
    ASSERT_EQ(review.warnings.size(), k.warning.empty() ? 0u : 1u);
    if (!k.warning.empty()) {
      EXPECT_NE(review.warnings[0].message.find(k.warning), std::string::npos)
          << review.warnings[0].message;
    }
  }
}

// text as UTF-16, two bytes a character, low byte first unless big_endian,
// with the byte-order mark when marked.
std::string utf16(const std::u16string& text, bool big_endian, bool marked) {
  std::string out;
  auto put = [&](char16_t u) {
    char low = static_cast<char>(u & 0xFF);
    char high = static_cast<char>(u >> 8);
    out += big_endian ? std::string{high, low} : std::string{low, high};
  };
  if (marked) put(u'\xFEFF');
  for (char16_t u : text) put(u);
  return out;
}

// What a Windows or DOS machine leaves in a QRVN.CFG, each named at its
// place with its mending.
TEST(ConfigReview, NamesWhatAWindowsOrDosMachineLeft) {
  const std::string bom = "\xEF\xBB\xBF";
  const Case cases[] = {
      {"a byte-order mark",
       bom + crlf(kHead + kTable),
       {{"1:1: ", "begins with a UTF-8 byte-order mark"}}},
      {"UTF-16, low byte first, marked",
       utf16(u"QRVN.ANS QRVN.ASC 1 1 1 1 1 1 1 0\r\nDefault 7 0 0\r\n", false, true),
       {{"1:1: ",
         "UTF-16 (Windows' \"Unicode\"), two bytes a character: qrvn reads a byte at a "
         "time, so the ANSI bulletin is named '\\xFF\\xFEQ' and the ASCII one 'R'"}}},
      {"UTF-16, high byte first, unmarked",
       utf16(u"QRVN.ANS QRVN.ASC 1 1 1 1", true, false),
       {{"1:1: ", "the file is UTF-16"}}},
      {"a drive letter",
       crlf("C:\\BBS\\BULL1.ANS NONE 1 1 1 1 1 1 1 0\n" + kTable),
       {{"1:1: ",
         "ansi: 'C:\\BBS\\BULL1.ANS' is a DOS path: on Linux qrvn makes a file of that "
         "very name"}}},
      {"backslashes",
       crlf("A BULL\\B.ASC 1 1 1 1 1 1 1 0\n" + kTable),
       {{"1:3: ",
         "ascii: 'BULL\\B.ASC' has backslashes, which Linux takes as part of a file "
         "name: write 'BULL/B.ASC'"}}},
      {"a name in UTF-8",
       crlf(kHead + kTable + "J\xC3\xBCrgen 11 0 1\n"),
       {{"4:1: ",
         "record 2 (J\xC3\xBCrgen): the name is UTF-8, but the bulletin's text is code "
         "page 437, where qrvn never finds it: write it in code page 437, 'J\\x81rgen'"}}},
      {"a name in UTF-8 that code page 437 cannot write",
       crlf(kHead + kTable + "Zo\xC3\xAB\xE2\x82\xAC 11 0 1\n"),
       {{"4:1: ", "code page 437 has no '\xE2\x82\xAC' that a name can hold"}}},
      {"a control in code page 437 is no letter",
       crlf(kHead + kTable + "Mars\xE2\x99\x82 11 0 1\n"),
       {{"4:1: ", "has no '\xE2\x99\x82'"}}},
      {"UTF-8 in records 0 and 1, whose names are not shown",
       crlf(kHead + "D\xC3\xA9\x66\x61ut 7 0 0\nCapit\xC3\xA1ls 14 1 0\n"),
       {}},
      {"a name in code page 437", crlf(kHead + kTable + "J\x81rgen 11 0 1\n"), {}},
      {"Linux paths", crlf("/srv/bbs/A.ANS b/c.asc 1 1 1 1 1 1 1 0\n" + kTable), {}},
  };
  expect_warnings(cases);
}

// The mend changes what it names and nothing else, leaves what it cannot
// mend, and the mended file reads as a Linux board's should.
TEST(ConfigMend, MendsWhatItNamesAndNothingElse) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string clean = crlf(kHead + kTable + "J\x81rgen 11 0 1\n");
  struct MendCase {
    const char* what;
    std::string bytes;
    std::string mended;
    size_t changes;
    size_t left;
  };
  const MendCase cases[] = {
      {"nothing to mend", clean, clean, 0, 0},
      {"a byte-order mark", bom + clean, clean, 1, 0},
      // qrvn would skip the second in place of the first.
      {"two byte-order marks", bom + bom + clean, bom + bom + clean, 0, 1},
      {"UTF-16 with its mark",
       utf16(u"A\u00e9 B 1 1 1 1 1 1 1 0\r\nJ\u00fcrgen 11 0 1\r\n", false, true),
       "A\x82 B 1 1 1 1 1 1 1 0\r\nJ\x81rgen 11 0 1\r\n", 1, 0},
      {"UTF-16 with what code page 437 lacks", utf16(u"A\u20ac B \U0001F600 1", true, false),
       "A? B ? 1", 1, 1},
      {"backslashes, and a drive letter left",
       crlf("C:\\BBS\\A.ANS BULL\\X\\B.ASC 1 1 1 1 1 1 1 0\n" + kTable),
       crlf("C:\\BBS\\A.ANS BULL/X/B.ASC 1 1 1 1 1 1 1 0\n" + kTable), 1, 1},
      {"names in UTF-8, each in its place",
       crlf(kHead + kTable +
            "J\xC3\xBCrgen 11 0 1\nM\xE2\x99\x82 3 0 1\nPe\xC3\xB1"
            "a 12 0 1\n"),
       crlf(kHead + kTable +
            "J\x81rgen 11 0 1\nM\xE2\x99\x82 3 0 1\nPe\xA4"
            "a 12 0 1\n"),
       2, 1},
      {"a name a CR divides", kHead + kTable + "J\xC3\r\xBCrgen 11 0 1\r\n",
       kHead + kTable + "J\xC3\r\xBCrgen 11 0 1\r\n", 0, 1},
  };
  for (const MendCase& c : cases) {
    ConfigMend mend;
    mend_config(c.bytes, mend);
    EXPECT_EQ(mend.bytes, c.mended) << c.what;
    EXPECT_EQ(mend.changes.size(), c.changes) << c.what;
    EXPECT_EQ(mend.left.size(), c.left) << c.what;
  }
}

// Whatever the bytes, the scan fills the fields qrvn's reader fills, with
// the tokens that give qrvn's values, so a warning's place is the place of
// what qrvn read; and no byte of the file reaches the terminal as a
// control (the fuzzer's property, on inputs made of the characters that
// matter to the reader).
TEST(ConfigReview, ScanAgreesWithQrvnsReader) {
  const char alphabet[] = {' ', '\n', '\r', '\t', 'a',    'Z',    '_',    '1',
                           '7', '0',  '-',  '+',  '\x1a', '\x82', '\x1b', '\0'};
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7FFF;
  };
  std::vector<std::string> inputs = {kExample, "",         "A", "A B 1", "A B 1 1 1 1 1 1 1 0 x",
                                     "A B -",  "A B +5x 1"};
  for (int n = 0; n < 3000; ++n) {
    std::string bytes;
    size_t length = next() % 200;
    for (size_t i = 0; i < length; ++i) bytes += alphabet[next() % sizeof alphabet];
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    EXPECT_EQ(
        fuzz::check_config_review(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "")
        << testing::PrintToString(bytes);
  }
}

TEST(ConfigReview, ShowsTheReadingWithEachRecordInItsColours) {
  ConfigReview review;
  review_config(kExample, exists_but_nodir, review);
  std::string coloured = describe_config(review, true);
  // Old_Harbor, bright green (10) on black: the bulletin's own sequence,
  // and the text as the highlighting matches it.
  EXPECT_NE(coloured.find("\x1b[1;32;40mOld Harbor\x1b[0m"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[0;37;40mDefault\x1b[0m"), std::string::npos)
      << coloured;  // light grey on black
  EXPECT_NE(coloured.find("\x1b[1;33;44mCapitals\x1b[0m"), std::string::npos)
      << coloured;  // yellow on blue
  EXPECT_NE(coloured.find("TOBIN\x1b[0m"), std::string::npos);
  EXPECT_NE(coloured.find("random: each run draws one of the parts 1 to 455\n"), std::string::npos)
      << coloured;
  std::string plain = describe_config(review, false);
  EXPECT_EQ(plain.find('\x1b'), std::string::npos) << plain;
  EXPECT_NE(plain.find("Name records: 8 (at most 50)\n"), std::string::npos) << plain;

  // Sequential, volume 2 out of play: part 174 now, then the first part of
  // volume 3. A CP437 name is shown in UTF-8.
  review_config(crlf("A B 1 0 1 1 1 1 1 174\nD\x82j\xE0 7 0 1\n"), exists_but_nodir, review);
  plain = describe_config(review, false);
  EXPECT_NE(plain.find("sequential: the next run shows part 174 and stores 318 for the one after"),
            std::string::npos)
      << plain;
  EXPECT_NE(plain.find("volume 2 (part 175 to 317) out of play"), std::string::npos) << plain;
  EXPECT_NE(plain.find("D\xC3\xA9j\xCE\xB1"), std::string::npos) << plain;

  // A flag neither 0 nor 1: a random run shows part 1 and nothing else.
  review_config(crlf("A B 1 1 2 1 1 1 1 0\n"), exists_but_nodir, review);
  EXPECT_NE(describe_config(review, false).find("each run shows part 1"), std::string::npos);
}

e2e::RunResult qvdb_config(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"config"};
  all.insert(all.end(), args.begin(), args.end());
  return e2e::run_program(QVDB_BINARY, dir, all);
}

TEST(ConfigCommand, StatusSaysWhetherThereIsAnythingToWarnOf) {
  e2e::TempDir dir;
  e2e::write_file(dir / "QRVN.CFG", kExample);
  e2e::RunResult clean = qvdb_config(dir.path, {});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(clean.out.rfind("Head record:\n  ansi      QRVN.ANS ", 0), 0u) << clean.out;
  EXPECT_EQ(clean.out.find('\x1b'), std::string::npos) << "colours only on a terminal";

  // A relative bulletin path is relative to the directory of QRVN.CFG,
  // where qrvn runs, not to where qvdb runs.
  ASSERT_EQ(mkdir((dir / "board").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "board/out").c_str(), 0755), 0);
  e2e::write_file(dir / "board/QRVN.CFG", crlf("out/QRVN.ANS gone/QRVN.ASC yes 1 1 1 1 1 1 0\n"));
  e2e::RunResult warned = qvdb_config(dir.path, {"board/QRVN.CFG"});
  EXPECT_EQ(warned.status, 1);
  EXPECT_EQ(warned.err,
            "board/QRVN.CFG:1:14: ascii: the directory 'gone' does not exist: qrvn cannot make "
            "this bulletin and "
            "leaves it out\n"
            "board/QRVN.CFG:1:28: pel: 'yes' is not a number: qrvn stops reading the head record "
            "here, takes pel "
            "and the fields after it as 0, and reads the name records from here on\n");

  e2e::RunResult missing = qvdb_config(dir.path, {"nothing.cfg"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("qvdb: cannot read nothing.cfg: ", 0), 0u) << missing.err;
  e2e::RunResult usage = qvdb_config(dir.path, {"A.CFG", "B.CFG"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("qvdb config --help"), std::string::npos) << usage.err;
}

// --fix on a file from Windows: it shows each change, keeps the old file
// beside it and writes the mended one, which qvdb config then passes and
// qrvn reads as the board means it.
TEST(ConfigCommand, FixMendsAFileFromWindowsAndKeepsTheOld) {
  e2e::TempDir dir;
  std::u16string wide;
  for (char c : kExample) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  const std::string saved = utf16(wide, false, true);
  e2e::write_file(dir / "QRVN.CFG", saved);
  e2e::write_file(dir / "DATABASE.QV", e2e::example_database());
  e2e::RunResult warned = qvdb_config(dir.path, {});
  EXPECT_EQ(warned.status, 1);
  EXPECT_EQ(warned.err.rfind("QRVN.CFG:1:1: the file is UTF-16", 0), 0u) << warned.err;

  e2e::RunResult fixed = qvdb_config(dir.path, {"--fix"});
  EXPECT_EQ(fixed.status, 0) << fixed.err;
  EXPECT_EQ(fixed.out,
            "QRVN.CFG:1:1: turns the file from UTF-16 into code page 437\n"
            "Mended QRVN.CFG; the old file is kept as QRVN.CFG.bak.\n");
  EXPECT_EQ(fixed.err, "");
  EXPECT_EQ(e2e::read_file(dir / "QRVN.CFG.bak"), saved);
  EXPECT_EQ(e2e::read_file(dir / "QRVN.CFG"), kExample);
  EXPECT_EQ(qvdb_config(dir.path, {}).status, 0);
  e2e::RunResult run = e2e::run_qrvn(dir.path, {"n212"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(e2e::file_exists(dir / "QRVN.ANS"));
  EXPECT_TRUE(e2e::file_exists(dir / "QRVN.ASC"));

  // Nothing left to mend: nothing written.
  ASSERT_EQ(unlink((dir / "QRVN.CFG.bak").c_str()), 0);
  e2e::RunResult again = qvdb_config(dir.path, {"--fix"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "Nothing in QRVN.CFG for --fix to change.\n");
  EXPECT_FALSE(e2e::file_exists(dir / "QRVN.CFG.bak"));

  // What it cannot mend it names, and the status says so.
  const std::string dos =
      "\xEF\xBB\xBF" + crlf("C:\\BBS\\A.ANS B\\A.ASC 1 1 1 1 1 1 1 0\n" + kTable);
  e2e::write_file(dir / "board.cfg", dos);
  e2e::RunResult partly = qvdb_config(dir.path, {"board.cfg", "--fix"});
  EXPECT_EQ(partly.status, 1);
  EXPECT_EQ(partly.out,
            "board.cfg:1:1: drops the UTF-8 byte-order mark\n"
            "board.cfg:1:14: ascii: writes the path 'B\\A.ASC' as 'B/A.ASC'\n"
            "Mended board.cfg; the old file is kept as board.cfg.bak.\n");
  EXPECT_EQ(partly.err,
            "board.cfg:1:1: left as it is: ansi: the DOS path 'C:\\BBS\\A.ANS': write the Linux "
            "path of the file the board shows\n");
  EXPECT_EQ(e2e::read_file(dir / "board.cfg.bak"), dos);
  EXPECT_EQ(e2e::read_file(dir / "board.cfg"),
            crlf("C:\\BBS\\A.ANS B/A.ASC 1 1 1 1 1 1 1 0\n" + kTable));
}

// The colours are drawn on a terminal that can show them, and on no other.
TEST(ConfigCommand, DrawsTheColoursOnATerminal) {
  if (!pty::available()) GTEST_SKIP() << pty::kMissing;
  e2e::TempDir dir;
  e2e::write_file(dir / "QRVN.CFG", kExample);
  const char* term = getenv("TERM");
  const std::string saved = term != nullptr ? term : "";
  for (const char* kind : {"xterm", "dumb"}) {
    setenv("TERM", kind, 1);
    pty::Terminal terminal = pty::start(QVDB_BINARY, dir.path, {"config"});
    EXPECT_EQ(pty::finish(terminal), 0) << terminal.shown;
    bool drawn = terminal.shown.find("\x1b[1;32;40mOld Harbor\x1b[0m") != std::string::npos;
    EXPECT_EQ(drawn, std::string(kind) == "xterm") << kind << "\n" << terminal.shown;
    EXPECT_NE(terminal.shown.find("Old Harbor"), std::string::npos) << kind;
  }
  if (term != nullptr) {
    setenv("TERM", saved.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

}  // namespace

namespace {

// With --board, each screen code the configuration asks for that the board
// does not read is named at its field; the settings the last line gives for
// the board draw no such warning.
TEST(ConfigCommand, BoardWarnsOfCodesItDoesNotReadAndSaysWhatSuitsIt) {
  e2e::TempDir dir;
  struct Case {
    const char* board;
    std::vector<std::string> fields;  // warned of, with all three codes on
  } cases[] = {
      {"synchronet", {}},                // a clear and pause codes of its own
      {"enigma", {"more", "bbs_more"}},  // a clear, and the pause in the menu
      {"wwiv", {"more", "bbs_more"}},
  };
  for (const Case& c : cases) {
    e2e::write_file(dir / "QRVN.CFG", crlf("QRVN.ANS QRVN.ASC 1 1 1 1 1 1 1 0\nDefault 7 0 0\n"));
    e2e::RunResult r = qvdb_config(dir.path, {"--board", c.board});
    EXPECT_EQ(r.status, c.fields.empty() ? 0 : 1) << c.board;
    std::vector<std::string> lines = e2e::lines(r.err);
    ASSERT_EQ(lines.size(), c.fields.size()) << r.err;
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find(": " + c.fields[i] + " is 1: "), std::string::npos) << lines[i];
    // The settings the last line gives: "For BOARD: ansi_cls 1, more M, cls C, bbs_more B, ...".
    std::string last = e2e::lines(r.out).back();
    int ansi_cls = -1, more = -1, cls = -1, bbs_more = -1;
    size_t colon = last.find(": ");
    ASSERT_EQ(sscanf(last.c_str() + colon, ": ansi_cls %d, more %d, cls %d, bbs_more %d", &ansi_cls,
                     &more, &cls, &bbs_more),
              4)
        << last;
    e2e::write_file(dir / "QRVN.CFG", crlf("QRVN.ANS QRVN.ASC 1 1 1 " + std::to_string(ansi_cls) +
                                           " " + std::to_string(more) + " " + std::to_string(cls) +
                                           " " + std::to_string(bbs_more) + " 0\nDefault 7 0 0\n"));
    e2e::RunResult suited = qvdb_config(dir.path, {"--board", c.board});
    EXPECT_EQ(suited.status, 0) << c.board << ": " << suited.err;
  }
  EXPECT_EQ(qvdb_config(dir.path, {"--board", "pcboard"}).status, 2);
}

}  // namespace
