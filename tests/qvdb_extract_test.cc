// qvdb extract, run as the operator runs it: a database back into a source
// that qvdb build makes the same database of, and what cannot be carried
// over named.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dos_stream.h"
#include "e2e_support.h"
#include "hand_laid_database.h"
#include "locate_support.h"
#include "locator.h"
#include "records.h"

namespace {

using e2e::lines;

const std::string kExamples = std::string(QRVN_SOURCE_DIR) + "/examples";

e2e::RunResult qvdb(const std::string& dir, const std::vector<std::string>& args) {
  return e2e::run_program(QVDB_BINARY, dir, args);
}

std::string join_parts(const std::vector<std::string>& texts) {
  std::string source;
  for (size_t i = 0; i < texts.size(); ++i) source += (i ? "%\n" : "") + texts[i];
  return source;
}

// 455 parts with digits, a long part, line drawing, raw escape sequences,
// a control drawn as its glyph, parts of one character, a lone "%" line (written
// "%%" in the source) and a last part without a line end.
std::string collection_source() {
  std::vector<std::string> texts;
  for (int n = 1; n <= 455; ++n) {
    std::string word(static_cast<size_t>(n % 5 + 1), static_cast<char>('a' + n % 26));
    std::string text = "\n  \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Part " + word + "\n";
    if (n >= 10 && n % 4 == 0) text += "\x1b[1;7mBright\x1b[0m and \xE2\x98\xBA.\n";
    if (n >= 318 && n % 3 == 0) text += "In 1789, 56 boats.\n";
    if (n % 13 == 0) text = ".\n";
    texts.push_back(text);
  }
  texts[39] = "\nfifty\n%%\n%%%\nof it\n";
  for (int i = 0; i < 900; ++i) texts[119] += std::string(50, 'w') + " the long part\n";
  texts[454] = "\nthe end";
  return join_parts(texts);
}

TEST(QvdbExtractTest, BuildOfTheExtractIsTheSameDatabase) {
  e2e::TempDir dir;
  e2e::write_file(dir / "COLLECTION.TXT", collection_source());
  e2e::RunResult collection = qvdb(dir.path, {"build", "COLLECTION.TXT", "-o", "COLLECTION.QV"});
  ASSERT_EQ(collection.status, 0) << collection.err;
  e2e::write_file(dir / "SHORT.TXT", "\none\n%\n\ntwo 2\n%\n\nthree\n");
  ASSERT_EQ(qvdb(dir.path, {"build", "SHORT.TXT", "-o", "SHORT.QV"}).status, 0);
  // Twenty parts, where qrvn's search for the number 24, which the
  // database does not hold, stops inside the last text (and its copy meets
  // the end of the data: build refuses a 25 behind it).
  std::vector<std::string> twenty(19, "\nThe fleet sailed.\n");
  twenty.push_back("\nIn 1924 the fleet grew.\n");
  e2e::write_file(dir / "TWENTY.TXT", join_parts(twenty));
  ASSERT_EQ(qvdb(dir.path, {"build", "TWENTY.TXT", "-o", "TWENTY.QV"}).status, 0);
  struct Case {
    std::string database;
    int status;
  };
  const std::vector<Case> cases = {
      {kExamples + "/DATABASE.QV", 0},
      {dir / "COLLECTION.QV", 0},
      // The numbers past the parts a database holds have nothing to
      // carry over.
      {dir / "SHORT.QV", 0},
      {dir / "TWENTY.QV", 0},
  };
  for (const Case& c : cases) {
    for (bool cp437 : {false, true}) {
      std::vector<std::string> extract = {"extract", c.database, "-o", "S.TXT"};
      std::vector<std::string> build = {"build", "S.TXT", "-o", "REBUILT.QV"};
      if (cp437) extract.push_back("--cp437"), build.push_back("--cp437");
      e2e::RunResult run = qvdb(dir.path, extract);
      EXPECT_EQ(run.status, c.status) << c.database << run.err;
      if (c.status == 0) {
        EXPECT_EQ(run.err, "") << c.database;
      }
      e2e::RunResult rebuilt = qvdb(dir.path, build);
      ASSERT_EQ(rebuilt.status, 0) << c.database << rebuilt.err;
      EXPECT_TRUE(e2e::read_file(dir / "REBUILT.QV") == e2e::read_file(c.database))
          << c.database << (cp437 ? " --cp437" : "");
    }
  }
  e2e::RunResult lone = qvdb(dir.path, {"show", "40", "COLLECTION.QV"});
  EXPECT_EQ(lone.out, "\nfifty\n%\n%%\nof it\n");
  e2e::RunResult run = qvdb(dir.path, {"extract", dir / "COLLECTION.QV", "-o", "S.TXT"});
  EXPECT_EQ(run.out, "Extracted 455 parts of " + dir / "COLLECTION.QV" + " to S.TXT.\n");
  for (const char* name : {"SHORT", "TWENTY"}) {
    std::string database = dir / (std::string(name) + ".QV");
    e2e::RunResult short_run = qvdb(dir.path, {"extract", database, "-o", "S.TXT"});
    EXPECT_EQ(short_run.out, "Extracted " + std::string(name[0] == 'S' ? "3" : "20") +
                                 " parts of " + database + " to S.TXT.\n");
    EXPECT_EQ(short_run.err, "") << name;
  }
}

// A database check finds sound, though not made by build: the database
// built from its extract gives every part the same text.
TEST(QvdbExtractTest, HandLaidDatabaseRebuildsWithTheSameTexts) {
  const hand_laid::Database db = hand_laid::make();
  e2e::TempDir dir;
  e2e::write_file(dir / "HAND.QV", db.bytes);
  ASSERT_EQ(qvdb(dir.path, {"check", "HAND.QV"}).status, 0);
  e2e::RunResult run = qvdb(dir.path, {"extract", "HAND.QV", "-o", "S.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  e2e::RunResult built = qvdb(dir.path, {"build", "S.TXT", "-o", "DATABASE.QV"});
  ASSERT_EQ(built.status, 0) << built.err;
  std::string rebuilt = e2e::read_file(dir / "DATABASE.QV");
  for (int n = 1; n <= hand_laid::kParts; ++n) {
    ASSERT_EQ(locate::qrvn_text(db.bytes, n), hand_laid::shown(db, n)) << "part " << n;
    ASSERT_EQ(locate::qrvn_text(rebuilt, n), hand_laid::shown(db, n)) << "part " << n;
  }
  // And qrvn itself writes the same bulletin from either.
  e2e::write_file(dir / "QRVN.CFG", "NONE OUT.ASC 1 1 1 0 0 0 0 0\r\n");
  e2e::TempDir hand;
  e2e::write_file(hand / "QRVN.CFG", "NONE OUT.ASC 1 1 1 0 0 0 0 0\r\n");
  e2e::write_file(hand / "DATABASE.QV", db.bytes);
  for (int n : {2, 33, 64, 212, 455}) {
    ASSERT_EQ(e2e::run_qrvn(dir.path, {"n" + std::to_string(n)}).status, 0) << n;
    ASSERT_EQ(e2e::run_qrvn(hand.path, {"n" + std::to_string(n)}).status, 0) << n;
    EXPECT_EQ(e2e::read_file(dir / "OUT.ASC"), e2e::read_file(hand / "OUT.ASC")) << n;
  }
}

// Where check names faults, extract names the same ones, in its words, and
// writes what qrvn finds; a part it cannot carry keeps its place, empty.
TEST(QvdbExtractTest, NamesPartsItCannotCarryInCheckWords) {
  hand_laid::Database db = hand_laid::make();
  std::string bytes = db.bytes;
  size_t marker = bytes.find("\r\n77\r\n");
  bytes.replace(marker, 6, "\r\nxx\r\n");
  e2e::TempDir dir;
  e2e::write_file(dir / "BAD.QV", bytes);
  e2e::RunResult check = qvdb(dir.path, {"check", "BAD.QV"});
  std::vector<std::string> expected;
  for (const std::string& line : lines(check.out)) {
    if (line.compare(0, 5, "part ") == 0) expected.push_back("BAD.QV: " + line);
  }
  ASSERT_EQ(expected.size(), 2u) << check.out;
  EXPECT_NE(expected[1].find("part 77: found out of order"), std::string::npos);

  e2e::RunResult run = qvdb(dir.path, {"extract", "BAD.QV", "-o", "S.TXT"});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> err = lines(run.err);
  ASSERT_GE(err.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(err.begin(), err.begin() + 2), expected);
  // Part 76 runs on to a 77 far ahead: build would refuse it, and extract
  // lists the lines that build lists, under the same cap, then counts the
  // rest.
  EXPECT_NE(run.err.find("\nS.TXT:1475:1: part 76: digit run \"78\" would be taken for the "
                         "marker of part 78\n"),
            std::string::npos);
  e2e::RunResult build = qvdb(dir.path, {"build", "S.TXT", "-o", "NEW.QV"});
  ASSERT_EQ(build.status, 1);
  auto listed = [](const std::vector<std::string>& report) {
    std::vector<std::string> out;
    // Build's warnings are its own: extract lists the problems.
    for (const std::string& line : report) {
      if (line.compare(0, 6, "S.TXT:") == 0 && line.find(": warning: ") == std::string::npos) {
        out.push_back(line);
      }
    }
    return out;
  };
  EXPECT_EQ(listed(err), listed(lines(build.err)));
  EXPECT_EQ(listed(err).size(), 20u);
  EXPECT_NE(run.err.find("\nqvdb: 81 more problems in S.TXT not listed\n"), std::string::npos)
      << run.err;
  EXPECT_EQ(err.back().compare(0, 6, "qvdb: "), 0);
  EXPECT_NE(err.back().find(" problems: not everything in BAD.QV was carried over to S.TXT"),
            std::string::npos);
  size_t separators = 0;
  for (const std::string& line : lines(e2e::read_file(dir / "S.TXT"))) separators += line == "%";
  EXPECT_EQ(separators, 454u);
}

// qrvn never accepts the first candidate after a seek offset, so a
// hand-laid database can hold a number there that build's layout could
// not: the text is written all the same, and its place named as build
// names it.
TEST(QvdbExtractTest, NamesTheSourcePlaceOfATextBuildWouldRefuse) {
  hand_laid::Database db = hand_laid::make();
  std::string bytes = db.bytes;
  bytes.replace(125000, 4, "101 ");
  e2e::TempDir dir;
  e2e::write_file(dir / "DATABASE.QV", bytes);
  ASSERT_EQ(qvdb(dir.path, {"check"}).status, 0);
  e2e::RunResult run = qvdb(dir.path, {"extract", "-o", "S.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Extracted 455 parts of DATABASE.QV to S.TXT.\n");
  std::vector<std::string> err = lines(run.err);
  ASSERT_EQ(err.size(), 2u) << run.err;
  const std::string tail = ": part 99: digit run \"101\" would be taken for the marker of part 101";
  ASSERT_GT(err[0].size(), tail.size());
  EXPECT_EQ(err[0].substr(err[0].size() - tail.size()), tail);
  EXPECT_EQ(err[1], "qvdb: 1 problem: not everything in DATABASE.QV was carried over to S.TXT");
  // S.TXT:LINE:COLUMN: names the digits in the source written.
  int line = 0;
  int column = 0;
  ASSERT_EQ(sscanf(err[0].c_str(), "S.TXT:%d:%d:", &line, &column), 2) << err[0];
  std::vector<std::string> source = lines(e2e::read_file(dir / "S.TXT"));
  ASSERT_LE(static_cast<size_t>(line), source.size());
  EXPECT_EQ(source[static_cast<size_t>(line) - 1].substr(static_cast<size_t>(column) - 1, 4),
            "101 ");
}

// A database cut off inside the text of its last part: what there is of
// that text is carried over, as qrvn would copy it.
TEST(QvdbExtractTest, LastPartCutOffKeepsItsPartialText) {
  const std::string example = e2e::read_file(kExamples + "/DATABASE.QV");
  size_t cut = example.find("\n452\r\n") - 40;
  size_t begins = example.find("\n451\r\n") + 6;
  std::string partial;
  for (size_t i = begins; i < cut; ++i) {
    if (example[i] != '\r') partial += example[i];
  }
  ASSERT_GT(partial.size(), 100u);
  e2e::TempDir dir;
  e2e::write_file(dir / "CUT.QV", example.substr(0, cut));
  e2e::RunResult run = qvdb(dir.path, {"extract", "CUT.QV", "-o", "S.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Extracted 451 parts of CUT.QV to S.TXT.\n");
  EXPECT_EQ(lines(run.err),
            (std::vector<std::string>{
                "CUT.QV: part 451: the data ends before its end marker 452",
                "CUT.QV: part 452 to 455: not found",
                "qvdb: 2 problems: not everything in CUT.QV was carried over to S.TXT"}));
  std::string source = e2e::read_file(dir / "S.TXT");
  ASSERT_GT(source.size(), partial.size() + 3);
  EXPECT_EQ(source.substr(source.size() - partial.size() - 3), "\n%\n" + partial);
}

// A false 35 in the text of part 33 ends it before the marker 34, so the
// text does not run on into part 34 as it should: that line counts among
// the problems like every other.
TEST(QvdbExtractTest, EveryProblemListedIsCounted) {
  hand_laid::Database db = hand_laid::make();
  std::string bytes = db.bytes;
  size_t marker = bytes.find("\r\n33\r\n");
  bytes.insert(bytes.find(" boats", marker), " 35");
  e2e::TempDir dir;
  e2e::write_file(dir / "BAD.QV", bytes);
  e2e::RunResult run = qvdb(dir.path, {"extract", "BAD.QV", "-o", "S.TXT"});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> err = lines(run.err);
  ASSERT_GE(err.size(), 2u) << run.err;
  const std::string run_on =
      "BAD.QV: part 33: its text does not run on into part 34 as it should: written whole";
  EXPECT_NE(std::find(err.begin(), err.end(), run_on), err.end()) << run.err;
  for (size_t i = 0; i + 1 < err.size(); ++i) {
    EXPECT_TRUE(err[i].rfind("BAD.QV: part ", 0) == 0 || err[i].rfind("S.TXT:", 0) == 0) << err[i];
  }
  EXPECT_EQ(err.back(), "qvdb: " + std::to_string(err.size() - 1) +
                            " problems: not everything in BAD.QV was carried over to S.TXT");
}

TEST(QvdbExtractTest, NeverWritesOverItsInput) {
  e2e::TempDir dir;
  const std::string example = e2e::read_file(kExamples + "/DATABASE.QV");
  e2e::write_file(dir / "DB.QV", example);
  ASSERT_EQ(symlink("DB.QV", (dir / "LINK.QV").c_str()), 0);
  ASSERT_EQ(link((dir / "DB.QV").c_str(), (dir / "HARD.QV").c_str()), 0);
  for (const char* output : {"DB.QV", "LINK.QV", "HARD.QV", "./DB.QV"}) {
    e2e::RunResult run = qvdb(dir.path, {"extract", "DB.QV", "-o", output});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_EQ(run.err, std::string("qvdb: the output ") + output + " is the input DB.QV; nothing "
                                                                  "written\n");
  }
  EXPECT_TRUE(e2e::read_file(dir / "DB.QV") == example);
  EXPECT_EQ(e2e::list_dir(dir.path), (std::vector<std::string>{"DB.QV", "HARD.QV", "LINK.QV"}));
}

TEST(QvdbExtractTest, UsageAndFileErrors) {
  e2e::TempDir dir;
  e2e::write_file(dir / "DB.QV", e2e::read_file(kExamples + "/DATABASE.QV"));
  const std::string usage =
      "usage: qvdb extract [DATABASE.QV] -o SOURCE [--cp437] [--code-page N]\n";
  const std::string no_output = "qvdb: extract: missing -o SOURCE\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  };
  const std::vector<Case> cases = {
      {{"extract"}, 2, no_output},
      {{"extract", "DB.QV"}, 2, no_output},
      {{"extract", "DB.QV", "-o"}, 2, "qvdb: extract: missing SOURCE after -o\n"},
      {{"extract", "DB.QV", "OTHER.QV", "-o", "S.TXT"}, 2,
       "qvdb: extract: unexpected argument 'OTHER.QV'\n"},
      {{"extract", "DB.QV", "-o", "S.TXT", "--utf16"}, 2, "qvdb: extract: unknown option '--utf16'\n"},
      {{"extract", "DB.QV", "-o", "S.TXT", "-o", "T.TXT"}, 2, "qvdb: extract: -o given twice\n"},
      {{"extract", "-o", "S.TXT"}, 1, "qvdb: cannot read DATABASE.QV: "},
      {{"extract", "MISSING.QV", "-o", "S.TXT"}, 1, "qvdb: cannot read MISSING.QV: "},
      {{"extract", ".", "-o", "S.TXT"}, 1, "qvdb: cannot read .: "},
      {{"extract", "DB.QV", "-o", "no/such/dir/S.TXT"}, 1, "qvdb: cannot write no/such/dir/S.TXT: "},
  };
  for (const Case& c : cases) {
    e2e::RunResult run = qvdb(dir.path, c.args);
    EXPECT_EQ(run.status, c.status) << c.args.size();
    EXPECT_EQ(run.err.compare(0, c.err_start.size(), c.err_start), 0) << run.err;
  }
  EXPECT_EQ(e2e::list_dir(dir.path), (std::vector<std::string>{"DB.QV"}));
  e2e::RunResult help = qvdb(dir.path, {"extract", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  e2e::RunResult listed = qvdb(dir.path, {"--help"});
  EXPECT_NE(listed.out.find("qvdb extract [DATABASE.QV] -o SOURCE [--cp437]"), std::string::npos);
}

}  // namespace
