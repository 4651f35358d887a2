#include "database_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database_builder.h"

namespace {

std::vector<int> first_lines(const DatabaseSource& source) {
  std::vector<int> lines;
  for (const SourceText& text : source.texts) lines.push_back(text.first_line);
  return lines;
}

TEST(BuildProblemsTest, KeepsTheFirstByPlaceWhateverTheOrderAndCountsAll) {
  BuildProblems problems;
  const size_t total = kKeptProblems + 10;
  // Added last place first, with a second problem at the first place.
  for (size_t n = total; n >= 1; --n) {
    add_problem(problems, {static_cast<int>(n % 3) + 1, static_cast<int>(n), 1, "p"});
  }
  add_problem(problems, {1, 3, 1, "second at 1:3"});
  EXPECT_EQ(problems.count, total + 1);
  ASSERT_EQ(problems.first.size(), kKeptProblems);
  EXPECT_TRUE(std::is_sorted(problems.first.begin(), problems.first.end(), problem_before));
  EXPECT_EQ(problems.first[0].part, 1);
  EXPECT_EQ(problems.first[0].line, 3);
  EXPECT_EQ(problems.first[1].message, "second at 1:3");
  // Part 1 holds 11 (lines 3 ... 30 and the second at 3), part 2 lines 1,
  // 4 ... 28: the 20th is part 2's ninth, and nothing of part 3 is kept.
  static_assert(kKeptProblems == 20);
  EXPECT_EQ(problems.first.back().part, 2);
  EXPECT_EQ(problems.first.back().line, 25);
}

TEST(ParseSourceTest, CycleRepeatsThePartsWithTheirSourceLines) {
  DatabaseSource source;
  source.texts = {{"a\n", 1, 0, false, {}}, {"b\n", 3, 0, false, {}}, {"c\n", 5, 0, false, {}}};
  cycle_parts(source, 7);
  EXPECT_EQ(part_texts(source),
            (std::vector<std::string>{"a\n", "b\n", "c\n", "a\n", "b\n", "c\n", "a\n"}));
  EXPECT_EQ(first_lines(source), (std::vector<int>{1, 3, 5, 1, 3, 5, 1}));
  cycle_parts(source, 2);  // never cut
  EXPECT_EQ(source.texts.size(), 7u);
  DatabaseSource empty;
  cycle_parts(empty, 7);
  EXPECT_TRUE(empty.texts.empty());
}

TEST(ParseSourceTest, SplitsAtLoneSeparatorLines) {
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> texts;
    std::vector<int> first_lines;
  };
  const std::vector<Case> cases = {
      {"plain", "one\n%\ntwo\nlines\n%\nthree\n", {"one\n", "two\nlines\n", "three\n"}, {1, 3, 6}},
      {"last % ends the last part", "one\n%\ntwo\n%\n", {"one\n", "two\n"}, {1, 3}},
      {"empty parts are no parts", "%\n%\nc", {"c"}, {3}},
      {"CR LF", "a\r\n%\r\nb\r\n", {"a\n", "b\n"}, {1, 3}},
      {"not a separator", "% \n 50%\n%x\n", {"% \n 50%\n%x\n"}, {1}},
      {"one % more", "%%\n%\n%%%\r\n%%", {"%\n", "%%\n%"}, {1, 3}},
      {"byte-order mark", "\xEF\xBB\xBFx\n", {"x\n"}, {1}},
      {"empty source", "", {}, {}},
  };
  for (const Case& c : cases) {
    DatabaseSource source;
    BuildProblems problems;
    EXPECT_TRUE(parse_database_source(c.source, false, source, problems)) << c.name;
    EXPECT_EQ(part_texts(source), c.texts) << c.name;
    EXPECT_EQ(first_lines(source), c.first_lines) << c.name;
  }
}

TEST(ParseSourceTest, ConvertsUtf8ToCp437AndRefusesWhatItCannotHold) {
  DatabaseSource source;
  BuildProblems problems;
  ASSERT_TRUE(parse_database_source("caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\n", false, source,
                                    problems));
  EXPECT_EQ(source.texts[0].text, "caf\x82 \xC9\xCD\n");

  const std::string bad = "a\n%\nfine\nan \xE2\x82\xAC sign\nbad \xC3( byte\n";
  EXPECT_FALSE(parse_database_source(bad, false, source, problems));
  ASSERT_EQ(problems.count, 2u);
  EXPECT_EQ(format_problem(problems.first[0], &source),
            "4:4: part 2: character \"\xE2\x82\xAC\" (U+20AC) has no CP437 form; --translit "
            "writes it as \"EUR\"");
  EXPECT_EQ(format_problem(problems.first[1], &source),
            "5:5: part 2: malformed UTF-8 (a source in code page 437 is read with --cp437)");
  // Each unreadable character holds its column, so later places stay right.
  EXPECT_EQ(source.texts[1].text, "fine\nan ? sign\nbad ?( byte\n");
}

// ASCII is read a run at a time: whatever the run's length against the
// eight bytes looked at together, the character behind it is decoded and
// a problem after it is placed at its column.
TEST(ParseSourceTest, AsciiRunsKeepTheCharactersAndColumnsBehindThem) {
  for (size_t length = 0; length <= 18; ++length) {
    std::string run;
    for (size_t k = 0; k < length; ++k) run += static_cast<char>(k % 2 == 0 ? 'a' + k : '\t');
    DatabaseSource source;
    BuildProblems problems;
    // An e acute, then a lone continuation byte, then ASCII again.
    EXPECT_FALSE(parse_database_source(run + "\xC3\xA9\x80x\n", false, source, problems));
    ASSERT_EQ(source.texts.size(), 1u);
    EXPECT_EQ(source.texts[0].text, run + "\x82?x\n") << length;
    ASSERT_EQ(problems.count, 1u) << length;
    EXPECT_EQ(problems.first[0].column, static_cast<int>(length) + 2) << length;
  }
  // Every ASCII byte but the line end stands for itself, at every place.
  std::string every;
  for (int c = 1; c < 0x80; ++c) {
    if (c != '\n' && c != '\r') every += static_cast<char>(c);
  }
  DatabaseSource source;
  BuildProblems problems;
  ASSERT_TRUE(parse_database_source(every + "\n", false, source, problems));
  EXPECT_EQ(part_texts(source), std::vector<std::string>{every + "\n"});
}

// A line is warned of past kWidestLine columns, counted with tabs moving
// to the next multiple of 8; a line of fewer bytes is looked at only when
// it holds a tab.
TEST(ParseSourceTest, LinesWiderThanTheScreenAreWarnedOfAtTheirFirstColumnPast) {
  struct Case {
    std::string line;
    int past;  // the column warned of, 0 for none
  };
  const std::string tabs(9, '\t');  // 72 columns
  const std::vector<Case> cases = {
      {std::string(kWidestLine, 'w'), 0},
      {std::string(kWidestLine + 1, 'w'), kWidestLine + 1},
      {tabs + "1234567", 0},               // 79 columns in 16 bytes
      {tabs + "12345678", 9 + 8},          // 80
      {"ab" + tabs + "\t", 2 + 10},        // the tenth tab passes column 79
      {std::string(76, 'w') + "\tx", 77},  // 78 bytes, the tab to column 80
  };
  for (const Case& c : cases) {
    BuildProblems warnings;
    DatabaseSource source;
    source.texts.push_back({"first\n" + c.line + "\nlast", 1, 0, false, {}});
    check_line_widths(source, warnings);
    if (c.past == 0) {
      EXPECT_EQ(warnings.count, 0u) << c.line;
      continue;
    }
    ASSERT_EQ(warnings.count, 1u) << c.line;
    EXPECT_EQ(warnings.first[0].line, 2) << c.line;
    EXPECT_EQ(warnings.first[0].column, c.past) << c.line;
  }
}

TEST(ParseSourceTest, Cp437SourcesPassThroughByteForByte) {
  DatabaseSource source;
  BuildProblems problems;
  ASSERT_TRUE(parse_database_source("\xC9\xCD\xBB\x82\r\n%\n\xFF", true, source, problems));
  EXPECT_EQ(part_texts(source), (std::vector<std::string>{"\xC9\xCD\xBB\x82\n", "\xFF"}));
}

TEST(FormatSourceTest, ParsesBackToTheSameTexts) {
  const std::vector<std::vector<std::string>> collections = {
      {"\nplain\n", "%\n", "a\n%%\n%\nb\n", "", "\x1b[1;31m\xC9\xCD\xBB" + std::string(1, '\0') + "\x15\x7F\xFF\n"},
      {"one\n", ""},
      {""},
      {"", ""},
      {"a\n", "last without a line end %"},
      {"a\n", "%"},
  };
  for (bool cp437 : {false, true}) {
    for (const auto& texts : collections) {
      BuildProblems problems;
      std::string written = format_database_source(texts, cp437, problems);
      EXPECT_EQ(problems.count, 0u) << written;
      DatabaseSource source;
      ASSERT_TRUE(parse_database_source(written, cp437, source, problems)) << written;
      // An empty text is no part: reading drops it.
      std::vector<std::string> parts;
      for (const std::string& text : texts) {
        if (!text.empty()) parts.push_back(text);
      }
      EXPECT_EQ(part_texts(source), parts) << written;
    }
  }
}

TEST(FormatSourceTest, GivesATextWithoutAFinalLineEndOneAndSaysWhere) {
  BuildProblems problems;
  // A separator needs a line of its own, so a text followed by another must end in a line end.
  // "ends here" has nine characters, which puts the missing line end at column 10. Without a
  // source to look in, the line is the one inside the text.
  std::string written = format_database_source({"\nfirst\nends here", "next\n"}, false, problems);
  EXPECT_EQ(written, "\nfirst\nends here\n%\nnext\n");
  ASSERT_EQ(problems.count, 1u);
  EXPECT_EQ(format_problem(problems.first[0], nullptr),
            "3:10: part 1: the text ends without a line end; the source gives it one");
}

}  // namespace

TEST(ParseSourceTest, TranslitSpellsWhatTheCodePageLacksAndCountsEachKind) {
  SourceOptions options;
  options.translit = true;
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  ASSERT_TRUE(parse_database_source(
      "\n\xE2\x80\x9CHi,\xE2\x80\x9D she said \xE2\x80\x94 \xE2\x80\x98twice\xE2\x80\x99\xE2\x80\xA6\n"
      "\xE2\x80\x9E" "a\xC2\xA0" "b \xE2\x80\x93 \xE2\x82\xAC" "5 caf\xC3\xA9\n",
      options, source, problems, warnings));
  EXPECT_EQ(source.texts[0].text, "\n\"Hi,\" she said - 'twice'...\n\"a b - EUR5 caf\x82\n");
  std::vector<std::string> listed;
  for (const BuildProblem& p : warnings.first) listed.push_back(format_problem(p, &source));
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "2:1: part 1: warning: character \"\xE2\x80\x9C\" (U+201C) written as \"\"\"",
                        "2:5: part 1: warning: character \"\xE2\x80\x9D\" (U+201D) written as \"\"\"",
                        "2:16: part 1: warning: character \"\xE2\x80\x94\" (U+2014) written as \"-\"",
                        "2:18: part 1: warning: character \"\xE2\x80\x98\" (U+2018) written as \"'\"",
                        "2:24: part 1: warning: character \"\xE2\x80\x99\" (U+2019) written as \"'\"",
                        "2:25: part 1: warning: character \"\xE2\x80\xA6\" (U+2026) written as \"...\"",
                        "3:1: part 1: warning: character \"\xE2\x80\x9E\" (U+201E) written as \"\"\"",
                        "3:3: part 1: warning: character \"\xC2\xA0\" (U+00A0) written as \" \"",
                        "3:6: part 1: warning: character \"\xE2\x80\x93\" (U+2013) written as \"-\"",
                        "3:8: part 1: warning: character \"\xE2\x82\xAC\" (U+20AC) written as \"EUR\"",
                    }));
  // One warning for a kind, however often it comes.
  warnings = BuildProblems{};
  ASSERT_TRUE(parse_database_source("\n\xE2\x80\x94\xE2\x80\x94\n%\n\n\xE2\x80\x94\n", options, source,
                                    problems, warnings));
  ASSERT_EQ(warnings.count, 1u);
  EXPECT_EQ(format_problem(warnings.first[0], &source),
            "2:1: part 1: warning: character \"\xE2\x80\x94\" (U+2014) written as \"-\" (3 times)");
  // A place behind a longer spelling is named by its column in the source.
  ASSERT_TRUE(parse_database_source("\nWait\xE2\x80\xA6 \xE2\x80\xA6 3 cats\n%\n\nTwo.\n%\n\nThree.\n",
                                    options, source, problems, warnings));
  std::string database;
  EXPECT_FALSE(build_database(part_texts(source), database, problems));
  ASSERT_EQ(problems.count, 1u);
  EXPECT_EQ(format_problem(problems.first[0], &source),
            "2:9: part 1: digit run \"3\" would be taken for the marker of part 3");
}

TEST(ParseSourceTest, OwnLineStartsATextBelowTheUnderlineAndKeepsItsSourceLines) {
  SourceOptions options;
  options.own_line = true;
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  ASSERT_TRUE(parse_database_source("first\nline\n%\n\nalready\n%\n", options, source, problems,
                                    warnings));
  EXPECT_EQ(part_texts(source), (std::vector<std::string>{"\nfirst\nline\n", "\nalready\n"}));
  EXPECT_EQ(warnings.count, 0u);
  // A place in the first text's second line is still the source's line 1.
  EXPECT_EQ(format_problem({1, 2, 3, "here"}, &source), "1:3: part 1: here");
  EXPECT_EQ(format_problem({2, 2, 1, "here"}, &source), "5:1: part 2: here");
  EXPECT_TRUE(source.texts[0].line_put_before);
  EXPECT_FALSE(source.texts[1].line_put_before);
  // What reading finds in such a text (a character spelled otherwise, one
  // with no spelling) is named at its source line too.
  options.translit = true;
  EXPECT_FALSE(parse_database_source("\nfirst\n%\nsecond \xE2\x80\x94 \xF0\x9F\x98\x80\n", options,
                                     source, problems, warnings));
  ASSERT_EQ(warnings.count, 1u);
  EXPECT_EQ(format_problem(warnings.first[0], &source),
            "4:8: part 2: warning: character \"\xE2\x80\x94\" (U+2014) written as \"-\"");
  ASSERT_EQ(problems.count, 1u);
  EXPECT_EQ(format_problem(problems.first[0], &source).substr(0, 13), "4:10: part 2:");
}
