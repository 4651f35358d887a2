// qvdb build, check and show, run as the operator runs them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "database_layout.h"
#include "e2e_support.h"
#include "hand_laid_database.h"
#include "pty_support.h"
#include "qvdb_files.h"
#include "qvdb_survey.h"

namespace {

using e2e::kUnderAddressSanitizer;

const std::string kExamples = std::string(QRVN_SOURCE_DIR) + "/examples";

constexpr const char* kAsciiTitle =
    "                 Quorvanth Bulletin Maker    by Hollisbrey\r\n"
    "                -------------------------------------------";

e2e::RunResult qvdb(const std::string& dir, const std::vector<std::string>& args) {
  return e2e::run_program(QVDB_BINARY, dir, args);
}

using e2e::lines;

// The lines of standard error but build's warning of texts that begin on
// their first line, where a test is about something else.
std::vector<std::string> lines_but_first_line_warning(const std::string& err) {
  std::vector<std::string> out;
  for (const std::string& line : lines(err)) {
    if (line.find(" --own-line starts every text on the line below it") == std::string::npos) {
      out.push_back(line);
    }
  }
  return out;
}

std::string join_parts(const std::vector<std::string>& texts) {
  std::string source;
  for (size_t i = 0; i < texts.size(); ++i) source += (i ? "%\n" : "") + texts[i];
  return source;
}

TEST(QvdbBuildTest, BuildsAndShowsPartsInUtf8) {
  e2e::TempDir dir;
  const std::vector<std::string> texts = {
      "\nThe caf\xC3\xA9 by the quay.\n",
      "\n\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 a box, \xC2\xA7 a section\n", "\n.\n",
      "\nlast but one\n", "\nno line end at the end"};
  e2e::write_file(dir / "SOURCE.TXT", join_parts(texts));
  e2e::RunResult built = qvdb(dir.path, {"build", "SOURCE.TXT", "-o", "DB.QV"});
  ASSERT_EQ(built.status, 0) << built.err;
  std::string database = e2e::read_file(dir / "DB.QV");
  EXPECT_EQ(built.out, "Built DB.QV: 5 parts, " + std::to_string(database.size()) + " bytes.\n");
  EXPECT_NE(database.find("1\r\nThe caf\x82 by the quay.\r\n2"), std::string::npos);
  EXPECT_NE(database.find("\xC9\xCD\xBB a box, \x15 a section"), std::string::npos);
  for (size_t n = 1; n <= texts.size(); ++n) {
    e2e::RunResult shown = qvdb(dir.path, {"show", std::to_string(n), "DB.QV"});
    EXPECT_EQ(shown.status, 0) << n << shown.err;
    EXPECT_EQ(shown.out, texts[n - 1]) << n;
  }
}

// On a terminal, show passes the sequences that draw and shows the rest
// as \xNN: a part must not make root's terminal answer into the shell,
// set its title or write its clipboard. Into a pipe the part is its own
// bytes, which build it again.
TEST(QvdbShowTest, OnATerminalOnlyWhatDrawsPasses) {
  if (!pty::available()) GTEST_SKIP() << pty::kMissing;
  e2e::TempDir dir;
  // Digit-free fillers ahead of it, so that its digits are harmless where
  // the arranger puts it.
  std::vector<std::string> texts(80, "\nfiller text\n");
  const std::string hostile =
      "\nclip\x1b]52;c;aGk=\x07 title\x1b]0;t\x1b\\ ask\x1bP$qm\x1b\\ where\x1b[6n report\x1b[21t "
      "\x1b[1;31mred\x1b[0m\n";
  texts.push_back(hostile);
  e2e::write_file(dir / "SOURCE.TXT", join_parts(texts));
  ASSERT_EQ(qvdb(dir.path, {"build", "--arrange", "SOURCE.TXT", "-o", "DB.QV"}).status, 0);
  int part = 0;
  for (int n = 1; n <= 81 && part == 0; ++n) {
    if (qvdb(dir.path, {"show", std::to_string(n), "DB.QV"}).out == hostile) part = n;
  }
  ASSERT_NE(part, 0);
  pty::Terminal terminal =
      pty::start(QVDB_BINARY, dir.path, {"show", std::to_string(part), "DB.QV"});
  EXPECT_EQ(pty::finish(terminal), 0);
  EXPECT_EQ(terminal.shown,
            "\nclip\\x1B]52;c;aGk=\\x07 title\\x1B]0;t\\x1B\\ ask\\x1BP$qm\\x1B\\ where\\x1B[6n "
            "report\\x1B[21t \x1b[1;31mred\x1b[0m\n");
}

TEST(QvdbBuildTest, Cp437SourcesAreStoredAsTheyAre) {
  e2e::TempDir dir;
  e2e::write_file(dir / "SOURCE.TXT", "\xC9\xCD\xBB\r\n%\r\n\x82t\x82\r\n");
  ASSERT_EQ(qvdb(dir.path, {"build", "--cp437", "SOURCE.TXT", "-o", "DB.QV"}).status, 0);
  EXPECT_NE(e2e::read_file(dir / "DB.QV").find("1\xC9\xCD\xBB\r\n2\x82t\x82\r\n3\r\n"),
            std::string::npos);
  e2e::RunResult shown = qvdb(dir.path, {"show", "1", "DB.QV"});
  EXPECT_EQ(shown.out, "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n");
}

TEST(QvdbBuildTest, RefusesUnsafeSourcesAndWritesNothing) {
  std::string many;
  for (int n = 1; n <= 456; ++n) many += n > 1 ? "%\nx\n" : "x\n";
  std::string lines_of_50;
  for (int n = 0; n < 1201; ++n) lines_of_50 += std::string(49, 'b') + "\n";
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> errors;
    std::string hint;  // the line after the count that says what would help
  };
  const std::vector<Case> cases = {
      {"false end marker",
       "one\n%\ntwo and 3 more\n%\nthree\n",
       {"SOURCE.TXT:3:9: part 2: digit run \"3\" would end part 2 early"},
       "qvdb: --arrange gives each text a part number where its digits are harmless"},
      {"no code page form",
       "one\n%\ntwo\n\xE2\x80\x94 dash\n",
       {"SOURCE.TXT:4:1: part 2: character \"\xE2\x80\x94\" (U+2014) has no CP437 form; "
        "--translit writes it as \"-\""},
       ""},
      {"malformed",
       "ab\xFF\n",
       {"SOURCE.TXT:1:3: part 1: malformed UTF-8 (a source in code page 437 is read with --cp437)"},
       ""},
      {"over capacity",
       "a\n%\n" + lines_of_50,
       {"SOURCE.TXT:1203:1: part 2: part 2 goes past the text capacity of 60000 bytes here"},
       ""},
      {"too many parts",
       many,
       {"SOURCE.TXT:911:1: part 456: more than 455 parts: the three volumes end at part 455"},
       "qvdb: to take 455 of the 456 texts, build with --arrange --rest FILE: the texts left out "
       "go to FILE"},
      {"empty", "", {"SOURCE.TXT: the source holds no part"}, ""},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::write_file(dir / "SOURCE.TXT", c.source);
    e2e::write_file(dir / "OLD.QV", "old contents");
    for (const char* output : {"NEW.QV", "OLD.QV"}) {
      e2e::RunResult run = qvdb(dir.path, {"build", "SOURCE.TXT", "-o", output});
      EXPECT_EQ(run.status, 1) << c.name;
      std::vector<std::string> expected = c.errors;
      expected.push_back("qvdb: " + std::to_string(c.errors.size()) + " problem" +
                         (c.errors.size() == 1 ? "" : "s") + " in SOURCE.TXT; " + output +
                         " not written");
      if (!c.hint.empty()) expected.push_back(c.hint);
      EXPECT_EQ(lines_but_first_line_warning(run.err), expected) << c.name;
      EXPECT_EQ(run.out, "") << c.name;
    }
    EXPECT_FALSE(e2e::file_exists(dir / "NEW.QV")) << c.name;
    EXPECT_EQ(e2e::read_file(dir / "OLD.QV"), "old contents") << c.name;
    EXPECT_EQ(e2e::list_dir(dir.path), (std::vector<std::string>{"OLD.QV", "SOURCE.TXT"}));
  }
}

// Encoding, stray bytes and digits of one source, all in one run; the
// unreadable character keeps its column, so the digit after it is placed
// right.
TEST(QvdbBuildTest, ReportsEveryProblemInOnePass) {
  e2e::TempDir dir;
  e2e::write_file(dir / "SOURCE.TXT", "one\n%\ntwo \xFF and 3 more\n%\nthree\r\rx\n");
  e2e::RunResult run = qvdb(dir.path, {"build", "SOURCE.TXT", "-o", "DB.QV"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines_but_first_line_warning(run.err),
            (std::vector<std::string>{
                "SOURCE.TXT:3:5: part 2: malformed UTF-8 (a source in code page 437 is read with "
                "--cp437)",
                "SOURCE.TXT:3:11: part 2: digit run \"3\" would end part 2 early",
                "SOURCE.TXT:5:6: part 3: a carriage return outside a line end would be lost",
                "SOURCE.TXT:5:7: part 3: a carriage return outside a line end would be lost",
                "qvdb: 4 problems in SOURCE.TXT; DB.QV not written",
                "qvdb: --arrange gives each text a part number where its digits are harmless"}));
  EXPECT_FALSE(e2e::file_exists(dir / "DB.QV"));
}

// The digit run 3 both ends part 2 early and would be taken for the marker
// of part 3: one problem, listed and counted once. The 4 further along the
// line is a problem of its own.
TEST(QvdbBuildTest, APlaceBlamedTwiceIsListedOnce) {
  e2e::TempDir dir;
  e2e::write_file(dir / "SOURCE.TXT", "one\n%\ntwo 3 and 4\n%\nthree\n%\nfour\n");
  e2e::RunResult run = qvdb(dir.path, {"build", "SOURCE.TXT", "-o", "DB.QV"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines_but_first_line_warning(run.err),
            (std::vector<std::string>{
                "SOURCE.TXT:3:5: part 2: digit run \"3\" would end part 2 early",
                "SOURCE.TXT:3:11: part 2: digit run \"4\" would be taken for the marker of part 4",
                "qvdb: 2 problems in SOURCE.TXT; DB.QV not written",
                "qvdb: --arrange gives each text a part number where its digits are harmless"}));
  EXPECT_FALSE(e2e::file_exists(dir / "DB.QV"));
}

// However many problems a source has, 20 are listed, the rest counted.
TEST(QvdbBuildTest, ListsTwentyProblemsAndCountsTheRest) {
  e2e::TempDir dir;
  std::string thirty;
  for (int n = 1; n <= 30; ++n) thirty += std::string(n > 1 ? "%\n" : "") + "bad \xFF\n";
  e2e::write_file(dir / "THIRTY.TXT", thirty);
  e2e::RunResult run = qvdb(dir.path, {"build", "THIRTY.TXT", "-o", "DB.QV"});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> expected;
  for (int n = 1; n <= 20; ++n) {
    expected.push_back("THIRTY.TXT:" + std::to_string(2 * n - 1) + ":5: part " +
                       std::to_string(n) + ": malformed UTF-8 (a source in code page 437 is read with "
                       "--cp437)");
  }
  expected.push_back("qvdb: 10 more problems in THIRTY.TXT not listed");
  expected.push_back("qvdb: 30 problems in THIRTY.TXT; DB.QV not written");
  EXPECT_EQ(lines_but_first_line_warning(run.err), expected);

  // A megabyte of binary junk (a fixed sequence) has a problem in nearly
  // every other byte, and long lines: 20 warnings and 20 problems.
  std::string junk;
  uint32_t x = 12345;
  for (int i = 0; i < (1 << 20); ++i) {
    x = x * 1103515245u + 12345u;
    junk += static_cast<char>(x >> 24);
  }
  e2e::write_file(dir / "JUNK.BIN", junk);
  e2e::RunResult binary = qvdb(dir.path, {"build", "JUNK.BIN", "-o", "DB.QV"});
  EXPECT_EQ(binary.status, 1);
  std::vector<std::string> report = lines(binary.err);
  ASSERT_EQ(report.size(), 43u);
  EXPECT_NE(report[20].find(" more warnings in JUNK.BIN not listed"), std::string::npos);
  EXPECT_NE(report[41].find(" more problems in JUNK.BIN not listed"), std::string::npos);
  EXPECT_NE(report[42].find(" problems in JUNK.BIN; DB.QV not written"), std::string::npos);
  EXPECT_FALSE(e2e::file_exists(dir / "DB.QV"));
}

// A line a caller's 80-column screen would wrap is warned of, placed at its
// first column past 79, and the database is built all the same.
TEST(QvdbBuildTest, WarnsOfLinesWiderThanTheScreen) {
  const std::string w = "; an 80-column screen wraps it after column 79";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> warnings;
  };
  const std::vector<Case> cases = {
      {"79 columns", std::string(79, 'a') + "\n", {}},
      {"80 columns",
       std::string(80, 'a') + "\n",
       {"SOURCE.TXT:2:80: part 1: warning: a line of 80 columns" + w}},
      {"second line, no line end",
       "short\n" + std::string(85, 'b'),
       {"SOURCE.TXT:3:80: part 1: warning: a line of 85 columns" + w}},
      {"tabs to 80",
       "\t\t\t\t\t\t\t\t\tabcdefgh\n",
       {"SOURCE.TXT:2:17: part 1: warning: a line of 80 columns" + w}},
      {"tabs to 72 and 7 more", "\t\t\t\t\t\t\t\t\tabcdefg\n", {}},
      {"a tab to 8 and 71 more", "a\t" + std::string(71, 'b') + "\n", {}},
      {"UTF-8 counts characters",
       std::string(26, 'x') +
           [] {
             std::string box;
             for (int i = 0; i < 53; ++i) box += "\xE2\x95\x90";
             return box;
           }() +
           "\n",
       {}},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::write_file(dir / "SOURCE.TXT", "\n" + c.text);
    e2e::RunResult run = qvdb(dir.path, {"build", "--cycle", "SOURCE.TXT", "-o", "DB.QV"});
    EXPECT_EQ(run.status, 0) << c.name << run.err;
    EXPECT_EQ(lines(run.err), c.warnings) << c.name;
  }
  // The warnings are listed like problems: 20, then a count.
  e2e::TempDir dir;
  std::string wide = "\n";
  for (int n = 0; n < 25; ++n) wide += std::string(100, 'c') + "\n";
  e2e::write_file(dir / "SOURCE.TXT", wide);
  e2e::RunResult run = qvdb(dir.path, {"build", "--cycle", "SOURCE.TXT", "-o", "DB.QV"});
  EXPECT_EQ(run.status, 0);
  std::vector<std::string> report = lines(run.err);
  ASSERT_EQ(report.size(), 21u);
  EXPECT_EQ(report[19], "SOURCE.TXT:21:80: part 1: warning: a line of 100 columns" + w);
  EXPECT_EQ(report[20], "qvdb: 5 more warnings in SOURCE.TXT not listed");
}

// A collection smaller than the volumes is built, with a warning that names
// the missing numbers and what qrvn does on drawing one; both claims are
// then shown true.
TEST(QvdbSmallCollectionTest, WarnsWhichPartsAreMissing) {
  const std::string effect =
      ": a qrvn run that draws one of them ends with status 1 and makes no bulletin, and a "
      "sequential run moves its counter on all the same";
  const std::string cure =
      "qvdb: to fill them, build with --cycle (the parts repeat in order) or add parts; or keep "
      "only complete volumes in play";
  e2e::TempDir dir;
  e2e::write_file(dir / "ONE.TXT", "\nThe only part.\n");
  e2e::RunResult one = qvdb(dir.path, {"build", "ONE.TXT", "-o", "DATABASE.QV"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "Built DATABASE.QV: 1 part, " +
                         std::to_string(e2e::read_file(dir / "DATABASE.QV").size()) + " bytes.\n");
  EXPECT_EQ(lines(one.err), (std::vector<std::string>{
                                "qvdb: warning: part 2 to 455 missing from DATABASE.QV" + effect,
                                cure}));

  e2e::write_file(dir / "QRVN.CFG", "QRVN.ANS QRVN.ASC 1 1 1 0 0 0 0 2\r\n");
  e2e::RunResult drawn = e2e::run_qrvn(dir.path);
  EXPECT_EQ(drawn.status, 1);
  EXPECT_FALSE(e2e::file_exists(dir / "QRVN.ASC"));
  EXPECT_FALSE(e2e::file_exists(dir / "QRVN.ANS"));
  EXPECT_NE(e2e::read_file(dir / "QRVN.CFG").find(" 3\r\n"), std::string::npos)
      << e2e::read_file(dir / "QRVN.CFG");

  std::string source;
  for (int n = 1; n <= 454; ++n) source += std::string(n > 1 ? "%\n" : "") + "\nA part.\n";
  e2e::write_file(dir / "MOST.TXT", source);
  e2e::RunResult most = qvdb(dir.path, {"build", "MOST.TXT", "-o", "MOST.QV"});
  ASSERT_EQ(most.status, 0) << most.err;
  EXPECT_EQ(lines(most.err),
            (std::vector<std::string>{
                "qvdb: warning: part 455 missing from MOST.QV: a qrvn run that draws it ends with "
                "status 1 and makes no bulletin, and a sequential run moves its counter on all "
                "the same",
                "qvdb: to fill it, build with --cycle (the parts repeat in order) or add parts; or "
                "keep only complete volumes in play"}));
  e2e::write_file(dir / "ALL.TXT", source + "%\n\nThe last.\n");
  e2e::RunResult all = qvdb(dir.path, {"build", "ALL.TXT", "-o", "ALL.QV"});
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(all.err, "");
}

// --cycle repeats the parts in order up to the last part number, so every
// draw finds one; a problem of a repeated part is placed in the source.
TEST(QvdbSmallCollectionTest, CycleFillsEveryPartNumber) {
  e2e::TempDir dir;
  const std::vector<std::string> texts = {"\nThe first.\n", "\nThe second.\n", "\nThe third.\n"};
  e2e::write_file(dir / "THREE.TXT", join_parts(texts));
  e2e::RunResult run = qvdb(dir.path, {"build", "THREE.TXT", "--cycle", "-o", "DATABASE.QV"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "Built DATABASE.QV: 455 parts (3 given, repeated in order), " +
                         std::to_string(e2e::read_file(dir / "DATABASE.QV").size()) + " bytes.\n");
  EXPECT_EQ(qvdb(dir.path, {"check"}).out, "DATABASE.QV: all 455 parts sound\n");
  for (int n : {1, 2, 3, 4, 33, 34, 174, 175, 317, 318, 454, 455}) {
    e2e::RunResult shown = qvdb(dir.path, {"show", std::to_string(n)});
    std::string expected = texts[static_cast<size_t>(n - 1) % 3];
    if (n == 33) expected += "34\n" + texts[33 % 3];
    EXPECT_EQ(shown.out, expected) << n;
  }

  e2e::write_file(dir / "SEAS.TXT", "\nThe first.\n%\n\nthe 7 seas\n");
  e2e::RunResult seas = qvdb(dir.path, {"build", "--cycle", "SEAS.TXT", "-o", "SEAS.QV"});
  EXPECT_EQ(seas.status, 1);
  EXPECT_EQ(lines(seas.err),
            (std::vector<std::string>{
                "SEAS.TXT:5:5: part 2: digit run \"7\" would be taken for the marker of part 7",
                "SEAS.TXT:5:5: part 4: digit run \"7\" would be taken for the marker of part 7",
                "SEAS.TXT:5:5: part 6: digit run \"7\" would end part 6 early",
                "qvdb: 3 problems in SEAS.TXT; SEAS.QV not written",
                "qvdb: --arrange gives each text a part number where its digits are harmless"}));
}

TEST(QvdbBuildTest, UsageAndFileErrors) {
  e2e::TempDir dir;
  e2e::write_file(dir / "S.TXT", "\na\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err_start;
  };
  const std::vector<Case> cases = {
      {{"build", "S.TXT", "X.QV"}, 2, "qvdb: build: missing -o DATABASE.QV\n"},
      {{"build", "-o", "X.QV"}, 2, "qvdb: build: missing SOURCE\n"},
      {{"build", "S.TXT", "-o", "X.QV", "--utf16"}, 2, "qvdb: build: unknown option '--utf16'\n"},
      {{"build", "MISSING.TXT", "-o", "X.QV"}, 1, "qvdb: cannot read MISSING.TXT: "},
      {{"build", "S.TXT", "-o", "no/such/dir/X.QV"}, 1, "qvdb: cannot write no/such/dir/X.QV: "},
      {{"show"}, 2, "qvdb: show: missing N\n"},
      {{"show", "x1"}, 2, "qvdb: show: N must be a part number from -32768 to 32767, not 'x1'\n"},
      {{"show", "1", "MISSING.QV"}, 1, "qvdb: cannot read MISSING.QV: "},
      // A negative part number is N, not an option.
      {{"show", "-5", "MISSING.QV"}, 1, "qvdb: cannot read MISSING.QV: "},
      {{"check", "A.QV", "B.QV"}, 2, "qvdb: check: unexpected argument 'B.QV'\n"},
      {{"check", "."}, 1, "qvdb: cannot read .: "},
      {{"frobnicate"}, 2, "qvdb: unknown command 'frobnicate'\nusage: qvdb COMMAND"},
      {{}, 2, "usage: qvdb COMMAND"},
  };
  for (const Case& c : cases) {
    e2e::RunResult run = qvdb(dir.path, c.args);
    std::string name = c.args.empty() ? "(none)" : c.args[0] + " " + std::to_string(c.args.size());
    EXPECT_EQ(run.status, c.status) << name;
    EXPECT_EQ(run.err.compare(0, c.err_start.size(), c.err_start), 0) << name << ": " << run.err;
  }
  e2e::RunResult help = qvdb(dir.path, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("qvdb build SOURCE -o DATABASE.QV [--cp437]"), std::string::npos);
}

TEST(QvdbExampleTest, BuildOfTheExampleSourceIsTheExampleDatabase) {
  e2e::TempDir dir;
  e2e::RunResult run =
      qvdb(dir.path, {"build", kExamples + "/DATABASE.TXT", "-o", dir / "DATABASE.QV"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(e2e::read_file(dir / "DATABASE.QV") == e2e::read_file(kExamples + "/DATABASE.QV"));
  // check reads DATABASE.QV in the current directory by default.
  e2e::RunResult check = qvdb(dir.path, {"check"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, "DATABASE.QV: all 455 parts sound\n");
}

TEST(QvdbExampleTest, ShowPrintsPartsAsQrvnExtractsThem) {
  e2e::TempDir dir;
  std::string database = kExamples + "/DATABASE.QV";
  e2e::RunResult p33 = qvdb(dir.path, {"show", "33", database});
  e2e::RunResult p34 = qvdb(dir.path, {"show", "34", database});
  ASSERT_EQ(p33.status, 0);
  ASSERT_EQ(p34.status, 0);
  // The text of part 33 runs on past the marker 34 to the marker 35.
  EXPECT_EQ(p33.out.substr(p33.out.size() - p34.out.size() - 3), "34\n" + p34.out);
  EXPECT_EQ(p34.out.find("35"), std::string::npos);

  // Numbers outside the volumes, the end marker 456 among them (found like a
  // part, but nothing ends its text), are named as such, with the range.
  struct Outside {
    const char* number;
    std::string err;
  };
  const Outside outside[] = {
      {"460", "qvdb: 460 is not a part number: a database holds part 1 to 455\n"},
      {"456",
       "qvdb: 456 is not a part number: a database holds part 1 to 455, and 456 is the end "
       "marker after the last\n"},
  };
  for (const Outside& k : outside) {
    e2e::RunResult run = qvdb(dir.path, {"show", k.number, database});
    EXPECT_EQ(run.status, 1) << k.number;
    EXPECT_EQ(run.out, "") << k.number;
    EXPECT_EQ(run.err, k.err) << k.number;
  }
  // A part of the volumes that the database lacks is named as before.
  std::string short_database = dir / "SHORT.QV";
  e2e::write_file(short_database, "Base\r\n\r\n1\r\nOne.\r\n");
  e2e::RunResult missing = qvdb(dir.path, {"show", "2", short_database});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "qvdb: part 2 not found in " + short_database + "\n");
}

// check's report: the problem lines, the volume lines with the advice
// that follows them, and the summary.
struct CheckReport {
  std::vector<std::string> problems;
  std::vector<std::string> volumes;
  std::string summary;
};

CheckReport check_report(const std::string& out) {
  CheckReport report;
  std::vector<std::string> all = lines(out);
  if (all.empty()) return report;
  report.summary = all.back();
  all.pop_back();
  for (const std::string& line : all) {
    (line.compare(0, 5, "part ") == 0 ? report.problems : report.volumes).push_back(line);
  }
  return report;
}

// The volume lines check prints when the volumes marked '-' in `shown`
// ("++-") are not complete.
std::vector<std::string> volume_lines(const std::string& shown) {
  const char* names[] = {"volume 1 (part 1 to 174)", "volume 2 (part 175 to 317)",
                         "volume 3 (part 318 to 455)"};
  const char* flags[] = {"pel", "xvor", "dkam"};
  std::vector<std::string> out;
  std::string set;
  std::string options;
  for (size_t v = 0; v < 3; ++v) {
    bool complete = shown[v] == '+';
    out.push_back(std::string(names[v]) + (complete ? ": complete" : ": not complete"));
    if (complete) continue;
    set += (set.empty() ? "" : " and ") + std::string(flags[v]);
    options += " -" + std::string(flags[v]);
  }
  out.push_back(shown == "---" ? "no volume is complete: qrvn meets parts it cannot show "
                                 "whichever are in play"
                               : "to keep only the complete volumes in play: set " + set +
                                     " to 0 in QRVN.CFG, or run qrvn" + options);
  return out;
}

void expect_report(const e2e::RunResult& run, const std::string& name,
                   const std::vector<std::string>& starts, const std::string& volumes) {
  EXPECT_EQ(run.status, 1) << name;
  CheckReport report = check_report(run.out);
  ASSERT_EQ(report.problems.size(), starts.size()) << name << ":\n" << run.out;
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(report.problems[i].compare(0, starts[i].size(), starts[i]), 0)
        << name << ": " << report.problems[i];
  }
  EXPECT_EQ(report.volumes, volume_lines(volumes)) << name;
  EXPECT_EQ(report.summary, "BAD.QV: " + std::to_string(starts.size()) + " problem" +
                                (starts.size() == 1 ? "" : "s") + " in 455 parts")
      << name;
}

// Faults planted in a copy of the example database, each named by check.
TEST(QvdbCheckTest, NamesPlantedFaults) {
  const std::string example = e2e::read_file(kExamples + "/DATABASE.QV");
  auto replace = [](std::string bytes, const std::string& from, const std::string& to) {
    size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return bytes.replace(at, from.size(), to);
  };
  std::string swapped = replace(replace(example, "\n410\r\n", "\nAAA\r\n"), "\n420\r\n", "\n410\r\n");
  swapped = replace(swapped, "\nAAA\r\n", "\n420\r\n");
  size_t part_120 = example.find("\n120\r\n");
  std::string false_match = example;
  false_match.replace(example.find(" the ", part_120), 5, " 121 ");
  std::string long_part = example;
  long_part.insert(example.find("\n10\r\n") + 5, std::string(60001, 'a'));
  // Marker 9 gone and marker 10 written as 109 (its CR dropped, so that no
  // byte moves): the search for 9 stops at the 9 of 109, and the text of 10
  // starts behind that same 9.
  std::string same_start = replace(replace(example, "\n9\r\n", "\nx\r\n"), "\n10\r\n", "\n109\n");
  struct Case {
    const char* name;
    std::string database;
    std::vector<std::string> starts;  // how each problem line begins
    std::string volumes;              // '+' for each complete volume
  };
  const std::vector<Case> cases = {
      {"marker gone", replace(example, "\n77\r\n", "\nxx\r\n"),
       {"part 76: its text of ", "part 77: found out of order: its text starts at byte "},
       "-++"},
      {"false match", false_match,
       {"part 120: its text ends early at byte ",
        "part 121: its text holds its own marker 121 at line "},
       "-++"},
      {"swapped markers", swapped,
       {"part 410: found out of order: its text starts at byte ",
        "part 410: the data ends before its end marker 411",
        "part 419: the data ends before its end marker 420",
        "part 420: found out of order: its text starts at byte "},
       "++-"},
      {"over capacity", long_part, {"part 10: its text of 61"}, "-++"},
      {"end cut", example.substr(0, example.find("\n452\r\n")),
       {"part 451: the data ends before its end marker 452", "part 452 to 455: not found"},
       "++-"},
      // A number on the last line is not taken for the last marker when
      // neither the search nor a copy stops there.
      {"end cut, a number last", example.substr(0, example.find("\n452\r\n")) + "\n17\r\n",
       {"part 451: the data ends before its end marker 452", "part 452 to 455: not found"},
       "++-"},
      {"same start", same_start,
       {"part 9: found out of order: its text starts at byte 8900, at the same place as part 10 "
        "(byte 8900)",
        "part 9: its text of "},
       "-++"},
      {"cut inside part 33", example.substr(0, example.find("\n34\r\n") - 30),
       {"part 33: the data ends before its end marker 35", "part 34 to 455: not found"}, "---"},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::write_file(dir / "BAD.QV", c.database);
    expect_report(qvdb(dir.path, {"check", "BAD.QV"}), c.name, c.starts, c.volumes);
  }
  // A text of exactly the capacity fits.
  size_t begins = example.find("\n10\r\n") + 5;
  size_t ends = example.find("\n11\r\n", begins) + 1;
  size_t length = 0;
  for (size_t i = begins; i < ends; ++i) length += example[i] != '\r';
  std::string at_capacity = example;
  at_capacity.insert(begins, std::string(60000 - length, 'a'));
  e2e::TempDir dir;
  e2e::write_file(dir / "FULL.QV", at_capacity);
  e2e::RunResult full = qvdb(dir.path, {"check", "FULL.QV"});
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.out, "FULL.QV: all 455 parts sound\n");
}

// A hand-laid database whose texts name their own numbers after their
// markers is sound; each fault planted in it is named.
TEST(QvdbCheckTest, HandLaidDatabases) {
  const hand_laid::Database sound = hand_laid::make();
  {
    e2e::TempDir dir;
    e2e::write_file(dir / "HAND.QV", sound.bytes);
    e2e::RunResult run = qvdb(dir.path, {"check", "HAND.QV"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "HAND.QV: all 455 parts sound\n");
  }
  // Puts `what` in the text of part n, before the first word "boats".
  auto plant = [&](int n, const std::string& what) {
    std::string bytes = sound.bytes;
    size_t marker = bytes.find("\n" + std::to_string(n) + "\r\n");
    return bytes.insert(bytes.find(" boats", marker), " " + what);
  };
  // Writes `what` over the bytes from `at` on.
  auto overwrite = [&](long at, const std::string& what) {
    std::string bytes = sound.bytes;
    return bytes.replace(static_cast<size_t>(at), what.size(), what);
  };
  std::string real_100 = std::to_string(sound.bytes.find("\r\n100\r\n") + 2);
  struct Case {
    const char* name;
    std::string database;
    std::vector<std::string> starts;
    std::string volumes;
  };
  const std::vector<Case> cases = {
      {"one-digit part ends early", plant(5, "6"),
       {"part 5: its text ends early at byte ",
        "part 6: its text holds its own marker 6 at line 9, column 1: the search stopped at a "
        "false match"},
       "-++"},
      {"three-digit part ends early", plant(212, "213"),
       {"part 212: its text ends early at byte ", "part 213: its text holds its own marker 213"},
       "+-+"},
      // The text of part 33 runs on through part 34, so it does not end.
      {"search stops inside the part before", plant(33, "34"),
       {"part 34: its text holds its own marker 34 at line "}, "-++"},
      // The text of part 199 runs over the offset of band 200: the copy
      // tests 200 at the first 2 and fails twice, the search starts one
      // character later and accepts the second 200 it meets.
      {"search stops inside the part before, which goes on", overwrite(222000 - 1, "22002200 "),
       {"part 200: its text holds its own marker 200 at line ",
        "part 200: its marker is found at byte 222004, inside the text of part 199 (byte "},
       "+-+"},
      // The first candidate after the offset is never accepted: the search
      // for part 100 passes the 100 that ends part 99.
      {"part ends at the band's first candidate", overwrite(125000, "100 "),
       {"part 99: its text ends early at byte 125000, at a false marker 100 (the marker of part "
        "100 is at byte " + real_100 + ")"},
       "-++"},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::write_file(dir / "BAD.QV", c.database);
    expect_report(qvdb(dir.path, {"check", "BAD.QV"}), c.name, c.starts, c.volumes);
  }
}

TEST(QvdbCheckTest, NoVolumeCompleteInAShortDatabase) {
  e2e::TempDir dir;
  e2e::write_file(dir / "S.TXT", "\none\n%\ntwo\n%\nthree\n");
  ASSERT_EQ(qvdb(dir.path, {"build", "S.TXT", "-o", "BAD.QV"}).status, 0);
  expect_report(qvdb(dir.path, {"check", "BAD.QV"}), "three parts",
                {"part 4 to 455: not in the database"}, "---");
}

// A database of 20 parts: the numbers it does not hold are named as such
// in one line, and a false match only where qrvn's search finds text for
// one of them all the same, which qrvn then shows.
TEST(QvdbCheckTest, NumbersNotHeldAndTheirFalseMatches) {
  e2e::TempDir dir;
  std::vector<std::string> texts(19, "\nThe fleet sailed at dawn.\n");
  texts.push_back("\nIn 1924 and 1925 the fleet grew.\n");
  // Build refuses these texts in this order, so the database is laid out
  // without its proof.
  e2e::write_file(dir / "S.TXT", join_parts(texts));
  ASSERT_EQ(qvdb(dir.path, {"build", "S.TXT", "-o", "BAD.QV"}).status, 1);
  e2e::write_file(dir / "BAD.QV", lay_out(texts).bytes);
  e2e::RunResult run = qvdb(dir.path, {"check", "BAD.QV"});
  expect_report(run, "twenty parts",
                {"part 21 to 455: not in the database",
                 "part 24: not in the database, but the search stops at a false match at byte "},
                "---");
  EXPECT_NE(run.out.find(": a qrvn run that draws it makes a bulletin of that fragment\n"),
            std::string::npos);
  e2e::write_file(dir / "DATABASE.QV", e2e::read_file(dir / "BAD.QV"));
  e2e::write_file(dir / "QRVN.CFG", "NONE OUT.ASC 1 1 1 0 0 0 0 0\r\n");
  for (int n : {20, 21, 22, 24, 25, 455}) {
    e2e::RunResult shown = e2e::run_qrvn(dir.path, {"n" + std::to_string(n)});
    EXPECT_EQ(shown.status, n == 20 || n == 24 ? 0 : 1) << n;
  }
}

// The last marker of a one-part database ends its text, and a false one
// before it is named against it.
TEST(QvdbCheckTest, ALastPartEndsEarlyBeforeTheLastMarker) {
  e2e::TempDir dir;
  // qrvn skips the 1 of the title and the first 2, the one in the text,
  // where the copy of part 1 stops all the same.
  e2e::write_file(dir / "BAD.QV", "Title 1\r\n1\r\nOne boat, 2 oars.\r\n2\r\n");
  expect_report(qvdb(dir.path, {"check", "BAD.QV"}), "one part",
                {"part 1: its text ends early at byte 22, at a false marker 2 (the last marker, 2, "
                 "is at byte 31)",
                 "part 2 to 455: not in the database"},
                "---");
}

// A file in which qrvn's search finds no part is not listed number by
// number.
TEST(QvdbCheckTest, AFileWithoutMarkersDoesNotLookLikeADatabase) {
  e2e::TempDir dir;
  e2e::write_file(dir / "NOTES.TXT", "Remember the harbour lamps.\r\nAnd the boats.\r\n");
  e2e::RunResult run = qvdb(dir.path, {"check", "NOTES.TXT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "NOTES.TXT: qrvn finds no part marker in it: it does not look like a database\n");
  EXPECT_EQ(run.err, "");
}

// Every part found, each text running to the end of the file because its
// end marker stands before it: check looks at one text at a time, so its
// memory stays near the file's size instead of 455 times it, and extract
// holds no more than its bound.
TEST(QvdbCheckTest, OverlappingTextsAreHeldOneAtATimeOrBounded) {
  std::string database(520000, 'x');  // past the offset of the last band
  for (int n = 455; n >= 1; --n) database += std::to_string(n) + "\r\n";
  size_t markers_end = database.size();
  database.resize(1 << 20, 'a');
  e2e::TempDir dir;
  e2e::write_file(dir / "BAD.QV", database);
  e2e::RunOptions limited;
  if (!kUnderAddressSanitizer) limited.data_limit = 64L << 20;
  e2e::RunResult run = e2e::run_program(QVDB_BINARY, dir.path, {"check", "BAD.QV"}, limited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  std::vector<std::string> report = lines(run.out);
  ASSERT_FALSE(report.empty());
  EXPECT_NE(report[0].find("part 1: found out of order"), std::string::npos) << report[0];
  EXPECT_NE(report.back().find(" problems in 455 parts"), std::string::npos) << report.back();

  // extract needs the texts to write them: it holds them up to a bound,
  // then refuses rather than run out of memory. Here they would come to
  // 455 times 1.5 MB. A filler of CRs gives texts of nothing, but their
  // copies would walk as far: the bound counts what they walk.
  if (!kUnderAddressSanitizer) limited.data_limit = 256L << 20;
  for (char filler : {'a', '\r'}) {
    SCOPED_TRACE(filler == 'a' ? "a filler of letters" : "a filler of CRs");
    database.resize(markers_end);
    database.resize(2 << 20, filler);
    e2e::write_file(dir / "BAD.QV", database);
    run = e2e::run_program(QVDB_BINARY, dir.path, {"extract", "BAD.QV", "-o", "S.TXT"}, limited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qvdb: the texts that qrvn finds in BAD.QV overlap, more than " +
                           std::to_string(kMaxKeptTextBytes >> 20) +
                           " MB in all: too much to hold; nothing written (qvdb check names the "
                           "faults)\n");
    EXPECT_EQ(e2e::list_dir(dir.path), std::vector<std::string>{"BAD.QV"});
  }
}

// Several hundred parts with code page 437 letters and digits no search
// meets, built by qvdb and shown by qrvn part by part.
TEST(QvdbRoundTripTest, QrvnShowsEveryPartOfABuiltDatabase) {
  constexpr int kParts = 340;
  std::vector<std::string> texts;
  std::vector<std::string> cp437;
  for (int n = 1; n <= kParts; ++n) {
    std::string word(static_cast<size_t>(n % 7 + 1), static_cast<char>('a' + n % 26));
    std::string utf8 = "\nPart " + word + " at the caf\xC3\xA9 \xE2\x95\x90\xE2\x95\x90.\n";
    std::string bytes = "\nPart " + word + " at the caf\x82 \xCD\xCD.\n";
    if (n % 5 == 0) utf8 += "Route 0.\n", bytes += "Route 0.\n";
    if (n >= 318 && n % 3 == 0) utf8 += "In 1789, 56 boats.\n", bytes += "In 1789, 56 boats.\n";
    if (n % 11 == 0) utf8 = bytes = ".\n";
    texts.push_back(utf8);
    cp437.push_back(bytes);
  }
  e2e::TempDir dir;
  e2e::write_file(dir / "SOURCE.TXT", join_parts(texts));
  e2e::RunResult built = qvdb(dir.path, {"build", "SOURCE.TXT", "-o", "DATABASE.QV"});
  ASSERT_EQ(built.status, 0) << built.err;
  e2e::write_file(dir / "QRVN.CFG", "NONE OUT.ASC 1 1 1 0 0 0 0 0\r\n");
  for (int n = 1; n <= kParts; ++n) {
    std::string expected = cp437[static_cast<size_t>(n) - 1];
    if (n == 33) expected += "34\n" + cp437[33];
    std::string crlf;
    for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    e2e::RunResult run = e2e::run_qrvn(dir.path, {"n" + std::to_string(n), "-noansi"});
    ASSERT_EQ(run.status, 0) << "part " << n;
    ASSERT_EQ(e2e::read_file(dir / "OUT.ASC"), kAsciiTitle + crlf) << "part " << n;
  }
  e2e::RunResult check = qvdb(dir.path, {"check"});
  std::vector<std::string> report = {"part 341 to 455: not in the database"};
  for (const std::string& line : volume_lines("++-")) report.push_back(line);
  report.push_back("DATABASE.QV: 1 problem in 455 parts");
  EXPECT_EQ(lines(check.out), report);
}

// `qvdb COMMAND --help` for every command the general usage lists, and a
// usage error that names the mistake.
TEST(QvdbConventionsTest, EveryCommandHasHelpAndThereIsAVersion) {
  e2e::TempDir dir;
  e2e::RunResult version = qvdb(dir.path, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("qvdb ") + QRVN_VERSION + "\n");
  e2e::RunResult usage = qvdb(dir.path, {"--help"});
  ASSERT_EQ(usage.status, 0);
  // "  qvdb NAME SYNOPSIS", then the summary after two spaces or on a line
  // of its own.
  std::vector<std::string> commands;
  std::vector<std::string> synopses;
  for (const std::string& line : lines(usage.out)) {
    if (line.compare(0, 7, "  qvdb ") != 0 || line[7] == '-' || line[7] == 'C') continue;
    commands.push_back(line.substr(7, line.find(' ', 7) - 7));
    synopses.push_back(line.substr(2, line.find("  ", 2) - 2));
  }
  EXPECT_FALSE(commands.empty()) << usage.out;
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string& command = commands[i];
    for (const char* flag : {"--help", "-h"}) {
      e2e::RunResult help = qvdb(dir.path, {command, flag});
      EXPECT_EQ(help.status, 0) << command << " " << flag;
      EXPECT_EQ(lines(help.out)[0], "usage: " + synopses[i]) << command << ": " << help.out;
      EXPECT_GT(lines(help.out).size(), 1u) << command << ": a usage line alone says too little";
      EXPECT_EQ(help.err, "") << command;
    }
    // After other arguments too; bad usage names the mistake and where help is.
    e2e::RunResult late = qvdb(dir.path, {command, "1", "--help"});
    EXPECT_EQ(late.status, 0) << command;
    e2e::RunResult bad = qvdb(dir.path, {command, "--no-such-option", "x", "y", "z"});
    EXPECT_EQ(bad.status, 2) << command;
    EXPECT_EQ(bad.err, "qvdb: " + command + ": unknown option '--no-such-option'\nTry 'qvdb " +
                           command + " --help' for more information.\n")
        << command;
  }
  EXPECT_EQ(e2e::list_dir(dir.path), std::vector<std::string>{});
}

// An -o path that names the input in any way leaves the input alone.
TEST(QvdbFilesTest, RefusesAnOutputThatIsTheInput) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"build", "SAME.TXT", "-o", "SAME.TXT"}, "SAME.TXT"},
      {{"build", "SAME.TXT", "-o", "./SAME.TXT"}, "./SAME.TXT"},
      {{"build", "SAME.TXT", "-o", "LINK.TXT"}, "LINK.TXT"},
      {{"build", "SAME.TXT", "-o", "HARD.TXT"}, "HARD.TXT"},
      {{"build", "LINK.TXT", "-o", "SAME.TXT"}, "SAME.TXT"},
      {{"preview", "SAME.TXT", "-o", "HARD.TXT"}, "HARD.TXT"},
      {{"extract", "SAME.TXT", "-o", "LINK.TXT"}, "LINK.TXT"},
      {{"html", "LINK.TXT", "-o", "HARD.TXT"}, "HARD.TXT"},
  };
  const std::string source = "\nOne part.\n%\n\nAnother.\n";
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::write_file(dir / "SAME.TXT", source);
    ASSERT_EQ(symlink("SAME.TXT", (dir / "LINK.TXT").c_str()), 0);
    ASSERT_EQ(link((dir / "SAME.TXT").c_str(), (dir / "HARD.TXT").c_str()), 0);
    e2e::RunResult run = qvdb(dir.path, c.args);
    EXPECT_EQ(run.status, 1) << c.args[2] << " " << c.output;
    EXPECT_EQ(run.err, "qvdb: the output " + c.output + " is the input " + c.args[1] +
                           "; nothing written\n");
    EXPECT_EQ(e2e::read_file(dir / "SAME.TXT"), source) << c.output;
    EXPECT_EQ(e2e::list_dir(dir.path),
              (std::vector<std::string>{"HARD.TXT", "LINK.TXT", "SAME.TXT"}));
  }
}

// Every file qvdb reads is bounded: /dev/zero never ends, and a sparse file
// one byte over the limit is refused just the same, while one at the limit
// is read.
TEST(QvdbFilesTest, RefusesInputsOverTheLimit) {
  e2e::TempDir dir;
  e2e::write_file(dir / "OVER.QV", "");
  ASSERT_EQ(truncate((dir / "OVER.QV").c_str(), static_cast<off_t>(kMaxInputBytes) + 1), 0);
  e2e::write_file(dir / "LIMIT.QV", "");
  ASSERT_EQ(truncate((dir / "LIMIT.QV").c_str(), static_cast<off_t>(kMaxInputBytes)), 0);
  const std::string over = ": larger than " + std::to_string(kMaxInputBytes >> 20) + " MB (" +
                           std::to_string(kMaxInputBytes) +
                           " bytes), the most qvdb reads\n";
  const std::vector<std::vector<std::string>> cases = {
      {"check", "/dev/zero"},         {"check", "OVER.QV"},
      {"show", "1", "/dev/zero"},     {"show", "1", "OVER.QV"},
      {"build", "/dev/zero", "-o", "NEW.QV"}, {"build", "OVER.QV", "-o", "NEW.QV"},
      {"preview", "/dev/zero"},       {"preview", "OVER.QV"},
      {"extract", "/dev/zero", "-o", "S.TXT"}, {"extract", "OVER.QV", "-o", "S.TXT"},
      {"html", "/dev/zero", "-o", "P.html"},   {"html", "OVER.QV", "-o", "P.html"},
  };
  for (const std::vector<std::string>& args : cases) {
    e2e::RunResult run = qvdb(dir.path, args);
    EXPECT_EQ(run.status, 1) << args[0] << " " << args[args.size() - 1];
    EXPECT_EQ(run.out, "") << args[0];
    const std::string& input = args[0] == "show" ? args[2] : args[1];
    EXPECT_EQ(run.err, "qvdb: cannot read " + input + over) << args[0];
  }
  e2e::RunResult at_limit = qvdb(dir.path, {"check", "LIMIT.QV"});
  EXPECT_EQ(at_limit.status, 1);
  EXPECT_EQ(at_limit.err, "");
  EXPECT_EQ(at_limit.out,
            "LIMIT.QV: qrvn finds no part marker in it: it does not look like a database\n");
  EXPECT_EQ(e2e::list_dir(dir.path), (std::vector<std::string>{"LIMIT.QV", "OVER.QV"}));
}

// Under a memory limit a failed allocation is reported, not a core dump.
TEST(QvdbFilesTest, OutOfMemoryIsReported) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more memory than the limit";
  e2e::TempDir dir;
  e2e::write_file(dir / "LIMIT.QV", "");
  ASSERT_EQ(truncate((dir / "LIMIT.QV").c_str(), static_cast<off_t>(kMaxInputBytes)), 0);
  e2e::RunOptions limited;
  limited.data_limit = 12L << 20;  // room to start, not to hold the file
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"check", "LIMIT.QV"},
                                             {"build", "LIMIT.QV", "-o", "NEW.QV"}}) {
    e2e::RunResult run = e2e::run_program(QVDB_BINARY, dir.path, args, limited);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err, "qvdb: out of memory\n") << args[0];
  }
  EXPECT_FALSE(e2e::file_exists(dir / "NEW.QV"));
}

}  // namespace
