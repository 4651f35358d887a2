// Whole runs of the built program, checked on the ANSI bulletin byte for
// byte and on the console output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::TempDir;

const auto dos = e2e::crlf;

const std::string kClear = "\x1b[2J";
const std::string kTitle =
    "\x1b[40m\x1b[17C\x1b[0;1;36mQuorvanth Bulletin Maker    \x1b[34mby Hollisbrey\r\n";
const std::string kUnderline = "\x1b[16C\x1b[0;36m" + std::string(43, '\xc4');
const std::string kTrailer = "\r\n\x1b[0m255D";
// Column for column the ANSI header in plain text: 17 and 16 spaces replace the cursor moves, and
// 43 dashes replace the 0xC4 bytes.
const std::string kAsciiTitle =
    "                 Quorvanth Bulletin Maker    by Hollisbrey\r\n                " +
    std::string(43, '-');

// A database holding part 5 with the given text (no digit 6 in it): the
// first 5 is the candidate never accepted, the second starts the part.
std::string database(const std::string& text) { return dos("5 is skipped\n5" + text + "6\nrest\n"); }

// The sequential test also uses this to build the file it expects back, so the single spaces and
// line ends must match what the program writes, not just what it can read.
std::string config(const std::string& switches, const std::string& records) {
  return dos("QRVN.ANS QRVN.ASC 1 1 1 " + switches + "\n" + records);
}

// The part number is fixed at 5, which suits runs given n5 or a day of 5. The argument holds
// whatever follows the search, failure messages included.
std::string console(const std::string& finished) {
  return std::string(e2e::kBanner) + "\nSearching for part 5...\n\n" +
         "Found it!  Creating bulletins... \n\n" + finished;
}

const std::string kBothFinished =
    "Finished ANSI bulletin QRVN.ANS.\nFinished ASCII bulletin QRVN.ASC.\n";

// One run: the files it starts from, its arguments and the complete ANSI file expected. Console
// output is not listed because it is the same for each case, whatever the switches.
struct Config {
  const char* what;
  std::string switches;  // ansi_cls more cls bbs_more day
  std::string records;
  std::string text;
  std::vector<std::string> args;
  std::string ansi;
};

TEST(AnsiEndToEnd, WholeBulletins) {
  const std::string plain = "\x1b[0;37;40m";
  // Colours here are PC numbers, foreground before background, and PC and ANSI order them
  // differently: 14 on 1 comes out as 1;33;44 and 12 on 0 as 1;31;40. Mode 2 turns bob into BOB,
  // so the lower-case "bob" in the story stays plain.
  const std::string names =
      "Default 7 0 1\nCaps 14 1 1\nAnn_Lee 12 0 1\nbob 10 0 2\n";
  const std::string story = "\nAnn Lee and BOB saw the NEW MOON.\nbob was not there.\n";
  // Ann Lee bright red, BOB (case mode 2) bright green and left alone by
  // the capitals pass, NEW MOON one capitals word in bright yellow on blue.
  const std::string story_ansi = dos(
      "\n\x1b[1;31;40mAnn Lee\x1b[0;37;40m and \x1b[1;32;40mBOB\x1b[0;37;40m saw the "
      "\x1b[1;33;44mNEW MOON\x1b[0;37;40m.\nbob was not there.\n");
  // The third case sets only the ASCII switches, which must leave no code in the ANSI file. There
  // the sequence after "THE END" returns to the bright default, not to light grey, and "IT" is too
  // short to colour. The empty part has 2 as its clear-screen switch, which counts as off. Without
  // records even "THE" stays plain.
  const Config runs[] = {
      {"clear screen and more codes", "1 1 0 0 0", names, story, {"n5"},
       kClear + "@MOREON@" + kTitle + kUnderline + plain + story_ansi + "@MOREOFF@" + kTrailer},
      {"-moreoff", "1 1 0 0 0", names, story, {"n5", "-MOREOFF"},
       kClear + "@MOREON@" + kTitle + kUnderline + plain + story_ansi + kTrailer},
      {"neither, bright default, black capitals", "0 0 1 1 0", "Default 15 0 1\nCaps 0 7 1\n",
       "\nTHE END of IT\n", {"n5"},
       kTitle + kUnderline + "\x1b[1;37;40m" +
           dos("\n\x1b[0;30;47mTHE END\x1b[1;37;40m of IT\n") + kTrailer},
      {"an empty part", "2 1 0 0 0", names, "", {"n5"},
       "@MOREON@" + kTitle + kUnderline + plain + "@MOREOFF@" + kTrailer},
      {"no name records", "0 0 0 0 0", "", "\nTHE Ann Lee\n", {"n5"},
       kTitle + kUnderline + plain + dos("\nTHE Ann Lee\n") + kTrailer},
  };
  for (const Config& r : runs) {
    TempDir dir;
    e2e::write_file(dir / "QRVN.CFG", config(r.switches, r.records));
    e2e::write_file(dir / "DATABASE.QV", database(r.text));
    e2e::RunResult result = e2e::run_qrvn(dir.path, r.args);
    EXPECT_EQ(result.status, 0) << r.what;
    EXPECT_EQ(result.out, console(kBothFinished)) << r.what;
    EXPECT_EQ(result.err, "") << r.what;
    EXPECT_EQ(e2e::read_file(dir / "QRVN.ANS"), r.ansi) << r.what;
  }
}

// With no argument the day, 5, selects the part, and the file is written back with 6. Its records
// must keep the PC numbers although the bulletin needs ANSI ones: if the mapped values leaked into
// the file, Default 7 0 would come back as 37 40. The mode 0 record X colours nothing but must
// survive too.
TEST(AnsiEndToEnd, SequentialRunKeepsPcColoursInTheConfiguration) {
  TempDir dir;
  const std::string records = "Default 7 0 1\nCaps 14 1 1\nAnn_Lee 12 0 1\nX 9 3 0\n";
  e2e::write_file(dir / "QRVN.CFG", config("0 0 0 0 5", records));
  e2e::write_file(dir / "DATABASE.QV", database(" Ann Lee\n"));
  e2e::RunResult result = e2e::run_qrvn(dir.path);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, console(kBothFinished));
  EXPECT_EQ(e2e::read_file(dir / "QRVN.CFG"), config("0 0 0 0 6", records));
  EXPECT_EQ(e2e::read_file(dir / "QRVN.ANS"),
            kTitle + kUnderline + "\x1b[0;37;40m" +
                dos(" \x1b[1;31;40mAnn Lee\x1b[0;37;40m\n") + kTrailer);
}

// Ann on every line: the ANSI bulletin grows by 20 bytes a line, the ASCII
// one does not.
std::string many_names() {
  std::string text = "\n";
  for (int i = 0; i < 100; ++i) text += "Ann\n";
  return text;
}

TEST(AnsiEndToEnd, FailedWriteKeepsTheEarlierBulletin) {
  TempDir dir;
  e2e::write_file(dir / "QRVN.CFG", config("0 1 0 1 0", "Default 7 0 1\nCaps 14 1 1\nAnn 12 0 1\n"));
  e2e::write_file(dir / "DATABASE.QV", database(many_names()));
  e2e::write_file(dir / "QRVN.ANS", "earlier ANSI bulletin\r\n");
  e2e::RunOptions limit;
  // The limit has to fall between the two sizes. The text is 502 bytes with its CRs, so the ASCII
  // file comes to 638 with title and codes, while 100 highlights of 20 bytes take the ANSI text
  // alone to 2502. Changing the line count or the title means checking both again.
  limit.file_size_limit = 1500;
  e2e::RunResult result = e2e::run_qrvn(dir.path, {"n5"}, limit);
  std::string ascii = "@MOREON@" + kAsciiTitle + dos(many_names()) + "@MOREOFF@";
  // If the ASCII file outgrew the limit as well, the run would no longer show one bulletin failing
  // while the other is finished.
  ASSERT_LT(ascii.size(), 1500u);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, console("\nCannot write ANSI bulletin file!\n"
                                "Finished ASCII bulletin QRVN.ASC.\n"));
  EXPECT_EQ(result.err, ": File too large\n");
  EXPECT_EQ(e2e::read_file(dir / "QRVN.ANS"), "earlier ANSI bulletin\r\n");
  EXPECT_EQ(e2e::read_file(dir / "QRVN.ASC"), ascii);
  // The exact listing also proves that the failed write leaves no temporary file behind.
  EXPECT_EQ(e2e::list_dir(dir.path),
            (std::vector<std::string>{"DATABASE.QV", "QRVN.ANS", "QRVN.ASC", "QRVN.CFG"}));

  // Without the limit the same run writes it.
  result = e2e::run_qrvn(dir.path, {"n5"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, console(kBothFinished));
  EXPECT_GT(e2e::read_file(dir / "QRVN.ANS").size(), 1500u);
}

TEST(AnsiEndToEnd, EarlyStopLeavesTheEarlierBulletin) {
  struct Stop {
    const char* what;
    bool with_database;
    std::vector<std::string> args;
    std::string out;
    std::string err;
  };
  const Stop stops[] = {
      {"database missing", false, {"n5"},
       std::string(e2e::kBanner) + "\nCannot open Quorvanth database!\n",
       ": No such file or directory\n"},
      {"part not found", true, {"n7"}, std::string(e2e::kBanner) + "\nSearching for part 7...\n\n",
       ""},
  };
  for (const Stop& s : stops) {
    TempDir dir;
    e2e::write_file(dir / "QRVN.CFG", config("1 1 0 0 0", "Default 7 0 1\nCaps 14 1 1\n"));
    if (s.with_database) e2e::write_file(dir / "DATABASE.QV", database("\nTHE text\n"));
    e2e::write_file(dir / "QRVN.ANS", "earlier ANSI bulletin\r\n");
    e2e::RunResult result = e2e::run_qrvn(dir.path, s.args);
    EXPECT_EQ(result.status, 1) << s.what;
    EXPECT_EQ(result.out, s.out) << s.what;
    EXPECT_EQ(result.err, s.err) << s.what;
    EXPECT_EQ(e2e::read_file(dir / "QRVN.ANS"), "earlier ANSI bulletin\r\n") << s.what;
    std::vector<std::string> expected{"QRVN.ANS", "QRVN.CFG"};
    // Inserted at the front because the listing is compared in name order.
    if (s.with_database) expected.insert(expected.begin(), "DATABASE.QV");
    EXPECT_EQ(e2e::list_dir(dir.path), expected) << s.what;
  }
}

}  // namespace
