// qvdb build on collections as an operator has them: numbers in the prose,
// more texts than parts, typographic characters, texts that begin on their
// first line; and what qrvn does with the database it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collection_support.h"
#include "database_source.h"
#include "e2e_support.h"
#include "numbering.h"
#include "qvdb_problems.h"

namespace {

using e2e::lines;

// Runs the qvdb binary under test on the arguments as they stand. The tests give bare file names
// such as PARTS.TXT and write those files into dir first, so both sides must use the same
// directory. The result carries the exit status, out and err, which the tests compare separately.
e2e::RunResult qvdb(const std::string& dir, const std::vector<std::string>& args) {
  return e2e::run_program(QVDB_BINARY, dir, args);
}

// The texts of a source file as build takes them in.
std::vector<std::string> texts_of(const std::string& bytes, const SourceOptions& options = {}) {
  // This helper returns a value, so a failed parse is recorded with EXPECT_TRUE: gtest's ASSERT
  // macros need a function that returns void. The caller then gets whatever texts were taken in.
  // Problems and warnings are collected only because the parser asks for them.
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  EXPECT_TRUE(parse_database_source(bytes, options, source, problems, warnings));
  return source.texts;
}

// The argument is a copy, so the caller's vector keeps its order. Comparing two sorted vectors
// ignores order but still counts duplicates: a text held twice or dropped makes them differ.
std::vector<std::string> sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST(QvdbBuildArrangeTest, CollectionsOfEverySizeComeBackWholeFromTheDatabaseAndTheRest) {
  SourceOptions taken;
  taken.translit = true;
  taken.own_line = true;
  for (int count : {20, 455, 1200}) {
    e2e::TempDir dir;
    std::string source = collection::source(collection::texts(count));
    e2e::write_file(dir / "PARTS.TXT", source);
    e2e::RunResult built = qvdb(dir.path, {"build", "PARTS.TXT", "-o", "DATABASE.QV", "--arrange",
                                           "--translit", "--own-line", "--rest", "REST.TXT"});
    ASSERT_EQ(built.status, 0) << count << built.err;
    e2e::RunResult extracted = qvdb(dir.path, {"extract", "DATABASE.QV", "-o", "HELD.TXT"});
    ASSERT_EQ(extracted.status, 0) << count << extracted.err;
    std::vector<std::string> held = texts_of(e2e::read_file(dir / "HELD.TXT"));
    std::vector<std::string> rest = texts_of(e2e::read_file(dir / "REST.TXT"));
    // A text repeated where no other fits is held once.
    std::vector<std::string> all = sorted(held);
    all.erase(std::unique(all.begin(), all.end()), all.end());
    all.insert(all.end(), rest.begin(), rest.end());
    std::vector<std::string> given = texts_of(source, taken);
    EXPECT_EQ(sorted(all), sorted(given)) << count;
    // The rest keeps the source's order.
    std::vector<std::string> in_order;
    for (const std::string& text : given) {
      if (std::find(rest.begin(), rest.end(), text) != rest.end()) in_order.push_back(text);
    }
    EXPECT_EQ(rest, in_order) << count;
    if (count >= kLastPart) {
      EXPECT_EQ(held.size(), static_cast<size_t>(kLastPart)) << count;
      EXPECT_EQ(qvdb(dir.path, {"check"}).out, "DATABASE.QV: all 455 parts sound\n") << count;
    }
    if (count > kLastPart) {
      EXPECT_NE(built.err.find("PARTS.TXT:"), std::string::npos);
      EXPECT_NE(built.err.find(": left out: no room, 455 parts are full\n"), std::string::npos);
      EXPECT_NE(built.err.find("qvdb: " + std::to_string(rest.size() - 20) +
                               " more texts left out of DATABASE.QV, not listed\n"),
                std::string::npos);
    }
    if (count < kLastPart) {
      // Every number the small one does not hold fails in qrvn: status 1,
      // and no bulletin.
      e2e::write_file(dir / "QRVN.CFG", "QRVN.ANS QRVN.ASC 1 1 1 0 0 0 0 2\r\n");
      for (int n = static_cast<int>(held.size()) + 1; n <= kLastPart; ++n) {
        e2e::RunResult run = e2e::run_qrvn(dir.path, {"n" + std::to_string(n)});
        ASSERT_EQ(run.status, 1) << "part " << n;
        ASSERT_FALSE(e2e::file_exists(dir / "QRVN.ASC")) << "part " << n;
        ASSERT_FALSE(e2e::file_exists(dir / "QRVN.ANS")) << "part " << n;
      }
    }
  }
}

TEST(QvdbBuildArrangeTest, AFragmentOfOtherPartsIsNeverShownForAMissingNumber) {
  e2e::TempDir dir;
  std::string source;
  for (int n = 1; n <= 20; ++n) {
    source += n == 1 ? "" : "%\n";
    source +=
        n == 10 ? "\nServes 24, at 25 pence each.\n" : "\nA RECIPE FOR FISH SOUP\nSimmer well.\n";
  }
  e2e::write_file(dir / "SOUP.TXT", source);
  e2e::RunResult refused = qvdb(dir.path, {"build", "SOUP.TXT", "-o", "DATABASE.QV"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(
      lines(refused.err),
      (std::vector<std::string>{
          "SOUP.TXT:38:8: part 10: digit run \"24\" would be taken for the marker of part 24, "
          "which the database does not hold: qrvn would show what follows",
          "qvdb: 1 problem in SOUP.TXT; DATABASE.QV not written",
          "qvdb: --arrange gives each text a part number where its digits are harmless"}));
  EXPECT_FALSE(e2e::file_exists(dir / "DATABASE.QV"));

  // Arranged, the text with the digits goes to a part where they are
  // harmless, a short text repeated in the parts before it; every number
  // past the last part fails in qrvn rather than show a fragment.
  e2e::RunResult arranged =
      qvdb(dir.path, {"build", "SOUP.TXT", "-o", "DATABASE.QV", "--arrange", "--rest", "REST.TXT"});
  EXPECT_EQ(arranged.status, 0) << arranged.err;
  EXPECT_EQ(e2e::read_file(dir / "REST.TXT"), "");
  int held = std::stoi(arranged.out.substr(arranged.out.find(": ") + 2));
  EXPECT_GT(held, 20) << arranged.out;
  EXPECT_NE(arranged.out.find(" repeated), "), std::string::npos) << arranged.out;
  EXPECT_NE(qvdb(dir.path, {"show", std::to_string(held)}).out.find("Serves 24"),
            std::string::npos);
  e2e::RunResult check = qvdb(dir.path, {"check"});
  EXPECT_EQ(lines(check.out).at(0), part_range(held + 1, kLastPart) + ": not in the database");
  e2e::write_file(dir / "QRVN.CFG", "QRVN.ANS QRVN.ASC 1 1 1 0 0 0 0 2\r\n");
  e2e::RunResult run = e2e::run_qrvn(dir.path, {"n" + std::to_string(held + 1)});
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(e2e::file_exists(dir / "QRVN.ASC"));
}

TEST(QvdbBuildArrangeTest, MoreTextsThanPartsAndTheRestFile) {
  e2e::TempDir dir;
  std::string source;
  for (int n = 1; n <= 460; ++n) source += std::string(n > 1 ? "%\n" : "") + "\nA part.\n";
  e2e::write_file(dir / "MANY.TXT", source);
  e2e::RunResult refused = qvdb(dir.path, {"build", "MANY.TXT", "-o", "DATABASE.QV"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(lines(refused.err).back(),
            "qvdb: to take 455 of the 460 texts, build with --arrange --rest FILE: the texts left "
            "out go to FILE");

  // Without a rest file the database is written, but the texts left out
  // are lost to it: status 1.
  e2e::RunResult no_rest = qvdb(dir.path, {"build", "MANY.TXT", "-o", "DATABASE.QV", "--arrange"});
  EXPECT_EQ(no_rest.status, 1);
  // The size is read from the file just written, so the message is held to the real length and a
  // change of format does not break the test.
  EXPECT_EQ(no_rest.out, "Built DATABASE.QV: 455 parts (460 given, 5 left out), " +
                             std::to_string(e2e::read_file(dir / "DATABASE.QV").size()) +
                             " bytes.\n");
  // The five left out are texts 456 to 460. Text 456 starts at 3 x 455 + 1 = 1366 and the others
  // follow three lines apart. Five is few enough for each to be listed, so no line counts unlisted
  // ones.
  EXPECT_EQ(lines(no_rest.err),
            (std::vector<std::string>{"MANY.TXT:1366: left out: no room, 455 parts are full",
                                      "MANY.TXT:1369: left out: no room, 455 parts are full",
                                      "MANY.TXT:1372: left out: no room, 455 parts are full",
                                      "MANY.TXT:1375: left out: no room, 455 parts are full",
                                      "MANY.TXT:1378: left out: no room, 455 parts are full",
                                      "qvdb: 5 texts left out of DATABASE.QV; --rest FILE keeps "
                                      "them for another database"}));

  e2e::RunResult rest =
      qvdb(dir.path, {"build", "MANY.TXT", "-o", "DATABASE.QV", "--arrange", "--rest", "REST.TXT"});
  EXPECT_EQ(rest.status, 0) << rest.err;
  EXPECT_NE(rest.out.find("Wrote REST.TXT: 5 texts left out of DATABASE.QV.\n"), std::string::npos);
  EXPECT_EQ(e2e::read_file(dir / "REST.TXT"),
            "\nA part.\n%\n\nA part.\n%\n\nA part.\n%\n\nA part.\n%\n\nA part.\n");

  // The rest never replaces the source or the database.
  for (const char* path : {"MANY.TXT", "DATABASE.QV"}) {
    // Both files exist by now, DATABASE.QV from the builds above. Were MANY.TXT accepted as the
    // rest file, its 460 texts would shrink to the five left out.
    std::string before = e2e::read_file(dir / path);
    e2e::RunResult same =
        qvdb(dir.path, {"build", "MANY.TXT", "-o", "DATABASE.QV", "--arrange", "--rest", path});
    EXPECT_EQ(same.status, 1) << path;
    EXPECT_EQ(e2e::read_file(dir / path), before) << path;
  }
}

TEST(QvdbBuildArrangeTest, HintsWhereANewUserStumbles) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> flags;
    int status;
    std::vector<std::string> err;
  };
  const std::vector<Case> cases = {
      {"malformed UTF-8",
       "\ncaf\xE9\n",
       {},
       1,
       {"S.TXT:2:4: part 1: malformed UTF-8 (a source in code page 437 is read with --cp437)",
        "qvdb: 1 problem in S.TXT; D.QV not written"}},
      {"UTF-8 read as CP437",
       "\ncaf\xC3\xA9\n",
       {"--cp437"},
       0,
       {"S.TXT: warning: it reads as UTF-8, whose letters --cp437 takes for pairs and triples of "
        "CP437 characters; a UTF-8 source is read without it"}},
      {"no CP437 form",
       "\n\xE2\x80\x9CHi\xE2\x80\x9D \xF0\x9F\x98\x80\n",
       {},
       1,
       {"S.TXT:2:1: part 1: character \"\xE2\x80\x9C\" (U+201C) has no CP437 form; --translit "
        "writes it as \"\"\"",
        "S.TXT:2:4: part 1: character \"\xE2\x80\x9D\" (U+201D) has no CP437 form; --translit "
        "writes it as \"\"\"",
        "S.TXT:2:6: part 1: character \"\xF0\x9F\x98\x80\" (U+1F600) has no CP437 form",
        "qvdb: 3 problems in S.TXT; D.QV not written"}},
      {"no spelling at all",
       "\n\xE2\x80\x9CHi\xE2\x80\x9D \xF0\x9F\x98\x80\n",
       {"--translit"},
       1,
       {"S.TXT:2:1: part 1: warning: character \"\xE2\x80\x9C\" (U+201C) written as \"\"\"",
        "S.TXT:2:4: part 1: warning: character \"\xE2\x80\x9D\" (U+201D) written as \"\"\"",
        "S.TXT:2:6: part 1: character \"\xF0\x9F\x98\x80\" (U+1F600) has no CP437 form nor "
        "spelling",
        "qvdb: 1 problem in S.TXT; D.QV not written"}},
      {"empty text and texts on their first line",
       "\nfirst\n%\n%\nrun in\n%\nrun in\n",
       {},
       0,
       {"S.TXT: warning: the empty text at line 4 is no part: left out",
        "S.TXT: warning: 2 texts begin on their first line, which a caller sees run into the "
        "title's underline; --own-line starts every text on the line below it"}},
      {"own line", "\nfirst\n%\nrun in\n", {"--own-line"}, 0, {}},
      // The line put before a text is no source line: places in the text,
      // and a text left out, are named at the operator's lines.
      {"own line keeps the source's lines",
       "\nfirst\n%\nServes 24 \xE2\x80\x94 or so\n",
       {"--own-line", "--translit", "--arrange", "--rest", "R.TXT"},
       0,
       {"S.TXT:4:11: text 2: warning: character \"\xE2\x80\x94\" (U+2014) written as \"-\""}},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::write_file(dir / "S.TXT", c.source);
    std::vector<std::string> args = {"build", "S.TXT", "-o", "D.QV"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    e2e::RunResult run = qvdb(dir.path, args);
    EXPECT_EQ(run.status, c.status) << c.name << run.err;
    std::vector<std::string> err = lines(run.err);
    // A small database built ends with two lines on the numbers it does
    // not hold.
    if (run.status == 0) {
      ASSERT_GE(err.size(), 2u) << c.name;
      EXPECT_EQ(err[err.size() - 2].compare(0, 20, "qvdb: warning: part "), 0) << c.name;
      err.resize(err.size() - 2);
    }
    EXPECT_EQ(err, c.err) << c.name;
  }
  // The text given its own line is shown below the underline.
  e2e::TempDir dir;
  e2e::write_file(dir / "S.TXT", "run in\n");
  ASSERT_EQ(qvdb(dir.path, {"build", "S.TXT", "-o", "DATABASE.QV", "--own-line"}).status, 0);
  EXPECT_EQ(qvdb(dir.path, {"show", "1"}).out, "\nrun in\n");
}

// A text of blanks and line ends is no part, wherever it stands: a source
// that begins or ends with "%" gives none, and the markers around it never
// run together ("1" then "2" read as "12").
TEST(QvdbBuildTest, EmptyTextsAreNoParts) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> texts;  // the parts, in order
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"first",
       "%\n\none\n%\n\ntwo\n",
       {"\none\n", "\ntwo\n"},
       "S.TXT: warning: the empty text at line 1 is no part: left out"},
      {"last",
       "\none\n%\n\ntwo\n%\n\n \n",
       {"\none\n", "\ntwo\n"},
       "S.TXT: warning: the empty text at line 7 is no part: left out"},
      {"blanks and several",
       "\none\n%\n \t\n\n%\n%\n\nthree\n",
       {"\none\n", "\nthree\n"},
       "S.TXT: warning: 2 empty texts, at lines 4 and 7, are no parts: left out"},
  };
  for (const Case& c : cases) {
    e2e::TempDir dir;
    e2e::write_file(dir / "S.TXT", c.source);
    for (bool arrange : {false, true}) {
      std::vector<std::string> args = {"build", "S.TXT", "-o", "D.QV"};
      if (arrange) args.push_back("--arrange");
      e2e::RunResult run = qvdb(dir.path, args);
      ASSERT_EQ(run.status, 0) << c.name << run.err;
      EXPECT_EQ(lines(run.err).at(0), c.warning) << c.name;
      for (size_t n = 1; n <= c.texts.size() + 1; ++n) {
        e2e::RunResult shown = qvdb(dir.path, {"show", std::to_string(n), "D.QV"});
        EXPECT_EQ(shown.status, n <= c.texts.size() ? 0 : 1) << c.name << " " << n;
        if (n <= c.texts.size()) {
          EXPECT_EQ(shown.out, c.texts[n - 1]) << c.name << " " << n;
        }
      }
      ASSERT_EQ(qvdb(dir.path, {"extract", "D.QV", "-o", "X.TXT"}).status, 0) << c.name;
      EXPECT_EQ(texts_of(e2e::read_file(dir / "X.TXT")), c.texts) << c.name;
    }
  }
}

// A text with a character that cannot be held nor spelled goes, with
// --rest, to the rest file as the source writes it, and the build goes on;
// without --rest it stays a problem.
TEST(QvdbBuildArrangeTest, TextsThatCannotBeSpelledGoToTheRest) {
  const std::string chinese = "\nIn \xE4\xB8\xAD we trust.\n%%\n";
  const std::string twice = "\ncaf\xC3\x83\xC2\xA9 au lait\n";
  e2e::TempDir dir;
  e2e::write_file(dir / "S.TXT", "\nA greeting.\n%\n" + chinese + "%\n\nGood night.\n%\n" + twice);
  std::vector<std::string> flags = {"build", "S.TXT", "-o", "D.QV", "--arrange", "--translit"};
  e2e::RunResult refused = qvdb(dir.path, flags);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(
      lines(refused.err).at(0),
      "S.TXT:5:4: text 2: character \"\xE4\xB8\xAD\" (U+4E2D) has no CP437 form nor spelling");
  flags.insert(flags.end(), {"--rest", "R.TXT"});
  e2e::RunResult built = qvdb(dir.path, flags);
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(built.out.substr(0, 38), "Built D.QV: 2 parts (4 given, 2 left o");
  std::vector<std::string> err = lines(built.err);
  EXPECT_EQ(std::vector<std::string>(err.begin(), err.begin() + 2),
            (std::vector<std::string>{
                "S.TXT:5:4: left out: character \"\xE4\xB8\xAD\" (U+4E2D) has no CP437 form nor "
                "spelling",
                "S.TXT:12:4: left out: characters \"\xC3\x83\xC2\xA9\" are UTF-8 read as "
                "Windows-1252 (a file encoded twice) for \"\xC3\xA9\"; they have no spelling"}));
  EXPECT_EQ(e2e::read_file(dir / "R.TXT"), chinese + "%\n" + twice);
  EXPECT_EQ(qvdb(dir.path, {"show", "2", "D.QV"}).out, "\nGood night.\n");
}

// --all-problems lists every problem, not the first 20.
TEST(QvdbBuildTest, AllProblemsListsEveryOne) {
  e2e::TempDir dir;
  std::string source = "\n";
  for (int i = 0; i < 25; ++i) source += "\xF0\x9F\x98\x80\n";
  e2e::write_file(dir / "S.TXT", source);
  for (bool all : {false, true}) {
    std::vector<std::string> args = {"build", "S.TXT", "-o", "D.QV"};
    if (all) args.push_back("--all-problems");
    e2e::RunResult run = qvdb(dir.path, args);
    EXPECT_EQ(run.status, 1);
    std::vector<std::string> err = lines(run.err);
    size_t listed =
        static_cast<size_t>(std::count_if(err.begin(), err.end(), [](const std::string& line) {
          return line.compare(0, 6, "S.TXT:") == 0;
        }));
    EXPECT_EQ(listed, all ? 25u : 20u);
    EXPECT_EQ(run.err.find("qvdb: 5 more problems in S.TXT not listed") != std::string::npos, !all);
  }
}

// With --cycle, a text that fits no part is left out for its digits, not
// for want of room: the parts filled with the other texts' copies.
TEST(QvdbBuildArrangeTest, CycleNamesWhyATextFitsNowhere) {
  e2e::TempDir dir;
  std::string every = "\nAll of";
  for (int n = 1; n <= kLastPart + 1; ++n) every += (n % 16 == 0 ? "\n" : " ") + std::to_string(n);
  e2e::write_file(dir / "S.TXT", "\nHello.\n%\n\nGood night.\n%\n" + every + ".\n");
  e2e::RunResult run =
      qvdb(dir.path, {"build", "S.TXT", "-o", "D.QV", "--arrange", "--cycle", "--rest", "R.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string line = lines(run.err).at(0);
  EXPECT_EQ(line.find("S.TXT:7: left out: its digit run \""), 0u) << line;
  EXPECT_NE(line.find("\" would be taken for a marker in every free part"), std::string::npos)
      << line;
}

// The most memory qvdb took for `args` in `dir`, in kB, and its status.
long peak_kilobytes(const std::string& dir, const std::vector<std::string>& args, int& status) {
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv = {const_cast<char*>(QVDB_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(QVDB_BINARY, argv.data());
    _exit(127);
  }
  int raw = 0;
  struct rusage usage {};
  wait4(child, &raw, 0, &usage);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return usage.ru_maxrss;
}

// --cycle refuses a text over the capacity before it repeats the texts: a
// source of one large text is not held in every part.
TEST(QvdbBuildTest, CycleRefusesALargeTextWithoutRepeatingIt) {
  e2e::TempDir dir;
  std::string text = "\n";
  while (text.size() < 400000) text += std::string(70, 'x') + "\n";
  e2e::write_file(dir / "BIG.TXT", text);
  for (bool arrange : {false, true}) {
    std::vector<std::string> args = {"build", "--cycle", "BIG.TXT", "-o", "D.QV"};
    if (arrange) args.push_back("--arrange");
    int status = 0;
    long peak = peak_kilobytes(dir.path, args, status);
    EXPECT_EQ(status, 1) << arrange;
    // 455 copies would take 180 MB; one, with what qvdb needs to run, a
    // few.
    EXPECT_LT(peak, 64 * 1024) << arrange;
  }
  e2e::RunResult run = qvdb(dir.path, {"build", "--cycle", "BIG.TXT", "-o", "D.QV"});
  EXPECT_EQ(lines(run.err).at(0), "BIG.TXT:1:1: part 1: its text of " +
                                      std::to_string(text.size()) +
                                      " bytes is over the capacity of 60000");
}

TEST(QvdbBuildArrangeTest, UsageOfTheNewFlags) {
  e2e::TempDir dir;
  e2e::write_file(dir / "S.TXT", "\na\n");
  // Each message is the first line of the error output; the loop adds the pointer to --help that
  // follows it. The second case ends with --rest, so there is no argument left to be its FILE.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"build", "S.TXT", "-o", "D.QV", "--rest", "R.TXT"},
       "qvdb: build: --rest needs --arrange\n"},
      {{"build", "S.TXT", "-o", "D.QV", "--arrange", "--rest"},
       "qvdb: build: missing FILE after --rest\n"}};
  for (const auto& [args, message] : cases) {
    e2e::RunResult run = qvdb(dir.path, args);
    // Status 2 marks a wrong command line, apart from status 1 for a source that cannot be built
    // as asked.
    EXPECT_EQ(run.status, 2) << message;
    EXPECT_EQ(run.err, message + "Try 'qvdb build --help' for more information.\n");
  }
  EXPECT_FALSE(e2e::file_exists(dir / "D.QV"));
}

// A small collection arranged and repeated fills every number: each night
// finds a text whole.
TEST(QvdbBuildArrangeTest, ArrangedCopiesFillEveryNumber) {
  e2e::TempDir dir;
  e2e::write_file(dir / "FEW.TXT", collection::source(collection::texts(20)));
  e2e::RunResult built = qvdb(dir.path, {"build", "FEW.TXT", "-o", "DATABASE.QV", "--arrange",
                                         "--cycle", "--translit", "--own-line", "--rest", "R.TXT"});
  ASSERT_EQ(built.status, 0) << built.err;
  // A find result of 0 means the output starts with this text. The comparison stops before the
  // byte count, which the test leaves open.
  EXPECT_EQ(built.out.find("Built DATABASE.QV: 455 parts (20 given, repeated in order), "), 0u)
      << built.out;
  EXPECT_EQ(e2e::read_file(dir / "R.TXT"), "");
  EXPECT_EQ(qvdb(dir.path, {"check"}).out, "DATABASE.QV: all 455 parts sound\n");
}

// A collection in which every text holds years, prices and phone numbers
// fits no low part: build says which digits stand in the way, how many
// texts hold them and what helps; and once short texts without digits are
// added, that --cycle holds every text, as it does.
TEST(QvdbBuildArrangeTest, WhereTheLowPartsRunOutBuildSaysWhatHelps) {
  const std::vector<std::string> news = collection::numbered_news(31);
  std::vector<std::string> greeted = collection::kGreetings;
  greeted.insert(greeted.end(), news.begin(), news.end());
  e2e::TempDir dir;
  e2e::write_file(dir / "NEWS.TXT", collection::source(news));
  e2e::write_file(dir / "GREETED.TXT", collection::source(greeted));
  const std::string advice =
      "qvdb: add short texts without digits (a greeting, a quotation) to the source, and "
      "--cycle repeats them in the low parts; or write the numbers out in words";
  for (bool cycle : {false, true}) {
    std::vector<std::string> args = {"build", "NEWS.TXT", "-o", "DB.QV",   "--arrange",
                                     "--translit", "--own-line", "--rest", "R.TXT"};
    if (cycle) args.push_back("--cycle");
    e2e::RunResult refused = qvdb(dir.path, args);
    EXPECT_EQ(refused.status, 1) << cycle;
    std::vector<std::string> tail = lines(refused.err);
    tail.erase(tail.begin(), tail.end() - 4);
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "NEWS.TXT: no text of the source can stand at part 1",
                        "qvdb: 1 problem in NEWS.TXT; DB.QV not written",
                        "qvdb: a text at part 1 may not hold the digits 2 to 9, nor a run of "
                        "digits with 10 to 19 in it; every text holds some",
                        advice}))
        << refused.err;
    EXPECT_FALSE(e2e::file_exists(dir / "DB.QV"));
  }
  // Three short texts without digits are enough: where no text left fits,
  // one of them is repeated, until the texts with digits reach parts where
  // the digits are harmless.
  e2e::RunResult repeated = qvdb(dir.path, {"build", "GREETED.TXT", "-o", "DB.QV", "--arrange",
                                            "--translit", "--own-line", "--rest", "R.TXT"});
  EXPECT_EQ(repeated.status, 0) << repeated.err;
  EXPECT_EQ(repeated.err.find("qvdb: no text left"), std::string::npos) << repeated.err;
  EXPECT_EQ(e2e::read_file(dir / "R.TXT"), "");
  std::vector<std::string> out = lines(repeated.out);
  size_t repeats =
      static_cast<size_t>(std::count_if(out.begin(), out.end(), [](const std::string& l) {
        return l.find(" repeats text ") != std::string::npos;
      }));
  EXPECT_GT(repeats, 0u);
  EXPECT_EQ(out.at(0).find("Built DB.QV: " + std::to_string(greeted.size() + repeats) +
                           " parts (34 given, " + std::to_string(repeats) + " repeated), "),
            0u)
      << repeated.out;
  EXPECT_NE(out.at(1).find("Part 4 repeats text "), std::string::npos) << repeated.out;
  // And so it does.
  e2e::RunResult cycled =
      qvdb(dir.path, {"build", "GREETED.TXT", "-o", "DB.QV", "--arrange", "--translit",
                      "--own-line", "--rest", "R.TXT", "--cycle"});
  EXPECT_EQ(cycled.status, 0) << cycled.err;
  EXPECT_EQ(cycled.out.find("Built DB.QV: 455 parts (34 given, repeated in order), "), 0u)
      << cycled.out;
  EXPECT_EQ(e2e::read_file(dir / "R.TXT"), "");
  EXPECT_EQ(cycled.err.find("qvdb: no text left"), std::string::npos) << cycled.err;
  EXPECT_EQ(cycled.err.find("would hold"), std::string::npos) << cycled.err;
}

// With --arrange a text's part number in the database is not its place in
// the source: every warning and problem names the text by its place, the
// one the operator finds it by, and keeps its source line and column.
TEST(QvdbBuildArrangeTest, ArrangedTextsAreNamedByTheirPlaceInTheSource) {
  // With three greetings in front, the news texts are texts 4 to 8 of the source.
  std::vector<std::string> texts = collection::kGreetings;
  const std::vector<std::string> news = collection::numbered_news(5);
  texts.insert(texts.end(), news.begin(), news.end());
  e2e::TempDir dir;
  e2e::write_file(dir / "S.TXT", collection::source(texts));
  e2e::RunResult built = qvdb(dir.path, {"build", "S.TXT", "-o", "DB.QV", "--arrange",
                                         "--translit", "--rest", "R.TXT"});
  EXPECT_EQ(built.status, 0) << built.err;
  // Text 4, the first with a dash, is left out of the database.
  EXPECT_NE(built.err.find("S.TXT:15:59: text 4: warning: character \"\u2014\""),
            std::string::npos)
      << built.err;
  // Looks only at lines that begin with the source's name, the ones that point at a text. Lines
  // that begin with qvdb: may speak of parts, since they are about numbers in the database.
  auto no_part_named = [](const std::string& err) {
    for (const std::string& line : lines(err)) {
      if (line.compare(0, 6, "S.TXT:") == 0) {
        EXPECT_EQ(line.find(": part "), std::string::npos) << line;
      }
    }
  };
  no_part_named(built.err);
  // A problem of the source, refused before any arranging.
  texts[5] += "an arrow \u2192 here\n";
  // The arrow went into texts[5], counted from 0, which is text 6 to the operator. S.TXT must be
  // written again for the next build to see it.
  e2e::write_file(dir / "S.TXT", collection::source(texts));
  e2e::RunResult refused = qvdb(dir.path, {"build", "S.TXT", "-o", "DB2.QV", "--arrange"});
  EXPECT_EQ(refused.status, 1);
  // The leading colon follows the line and column, so the message must carry a place as well as
  // the text's number. The line and column themselves are left open.
  EXPECT_NE(refused.err.find(": text 6: character"), std::string::npos) << refused.err;
  no_part_named(refused.err);
}

}  // namespace
