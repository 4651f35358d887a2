#include "database_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "dos_stream.h"
#include "locate_support.h"
#include "locator.h"
#include "numbering.h"

namespace {

// What qrvn must extract for part n: its text, and for part 33 also the
// marker 34 with its line end and the text of part 34.
std::string expected(const std::vector<std::string>& texts, int n) {
  // Parts count from 1 and the list from 0. Line ends are compared as \n although the database
  // stores \r\n. With 33 texts there is no part 34, so part 33 then stands alone.
  std::string text = texts[static_cast<size_t>(n) - 1];
  if (n == 33 && texts.size() >= 34) text += "34\n" + texts[33];
  return text;
}

void expect_every_part_whole(const std::vector<std::string>& texts, const std::string& database) {
  for (int n = 1; n <= static_cast<int>(texts.size()); ++n) {
    // A failed ASSERT leaves this helper at the first bad part, but the calling test goes on.
    ASSERT_EQ(locate::qrvn_text(database, n), expected(texts, n)) << "part " << n;
  }
}

std::vector<std::string> uniform(int parts, const std::string& text) {
  return std::vector<std::string>(static_cast<size_t>(parts), text);
}

std::string build_or_fail(const std::vector<std::string>& texts) {
  std::string database;
  BuildProblems problems;
  bool built = build_database(texts, database, problems);
  // Each problem is reported by itself, so a failing build says which text is at fault before the
  // lookups fail too.
  for (const BuildProblem& p : problems.first) ADD_FAILURE() << format_problem(p, nullptr);
  EXPECT_TRUE(built);
  return database;
}

TEST(BuildDatabaseTest, ShortAndEmptyTextsAreExtractedWhole) {
  // Tiny texts leave every band offset far ahead of the data, so each band
  // is padded; empty texts where the markers around them stay apart.
  std::vector<std::string> texts = uniform(kLastPart, "ab\n");
  // The numbers are chosen, since not every part may be empty: an empty part 2 would put the
  // markers 2 and 3 next to each other, to be taken for 23.
  for (size_t n : std::initializer_list<size_t>{6, 20, 33, 34, 45, 48, 49, 91, 98, 99, 120, 175, 199, 317, 318, 449, 455}) {
    texts[n - 1] = "";
  }
  texts[9] = std::string(1, 'x');  // no line end: the marker follows on the same line
  texts[250] = "\n\n\n";           // line ends only
  std::string database = build_or_fail(texts);
  expect_every_part_whole(texts, database);
  // Texts and markers come to a few thousand bytes, so nearly all of this size is padding up to
  // the band offsets.
  EXPECT_GT(database.size(), 510000u);
  EXPECT_EQ(database.substr(database.size() - 5), "456\r\n");
}

TEST(BuildDatabaseTest, PaddingPutsEachBandOffsetAtTheNearestMarkerHoldingItsFirstDigit) {
  // That marker's digit is the band's harmless first candidate.
  const int kHarmless[][2] = {{50, 45},   {100, 91},  {150, 149}, {200, 192}, {250, 249},
                              {300, 293}, {350, 349}, {400, 394}, {450, 449}};
  std::vector<std::string> texts = uniform(kLastPart, "some words\n");
  std::string database = build_or_fail(texts);
  for (const auto& band : kHarmless) {
    size_t at = static_cast<size_t>(seek_band_offset(static_cast<int16_t>(band[0])));
    std::string marker = std::to_string(band[1]) + "\r\n";
    ASSERT_EQ(database.substr(at, marker.size()), marker) << band[0];
    // Searching backwards from the marker finds the end of the last text before it; 12 is the
    // length of "some words" with its CRLF.
    size_t text_end = database.rfind("some words\r\n", at) + 12;
    EXPECT_GT(at - text_end, 1000u) << band[0];
    // Nothing but carriage returns may fill the gap. They are dropped on reading, so the padding
    // does not show up in the text of the part before it, as the lookups below confirm.
    EXPECT_EQ(database.find_first_not_of('\r', text_end), at) << band[0];
  }
  expect_every_part_whole(texts, database);
}

TEST(BuildDatabaseTest, LongTextsPassEveryBandOffsetWithoutPadding) {
  // Each band's offset then lies well inside the band before it, and its
  // searches cross the markers there.
  std::vector<std::string> texts = uniform(kLastPart, std::string(1600, 'w') + "\n");
  std::string database = build_or_fail(texts);
  // Two carriage returns in a row occur just in padding, since each line end holds one.
  EXPECT_EQ(database.find("\r\r"), std::string::npos);
  expect_every_part_whole(texts, database);
}

TEST(BuildDatabaseTest, SmallDatabasesEndWithTheirEndMarker) {
  // 33 and 34 stand on either side of the special case in expected().
  for (int parts : {1, 9, 33, 34, 99}) {
    std::vector<std::string> texts = uniform(parts, "\nA line.\n");
    std::string database = build_or_fail(texts);
    expect_every_part_whole(texts, database);
    std::string end = std::to_string(end_marker_number(static_cast<int16_t>(parts)));
    EXPECT_EQ(database.substr(database.size() - end.size() - 2), end + "\r\n") << parts;
  }
}

struct Refusal {
  const char* name;
  int part;        // the part whose text is changed
  std::string text;
  int problem_part;
  int line;
  int column;
  const char* message;
};

TEST(BuildDatabaseTest, RefusesTextsThatCannotBeStoredSafely) {
  const std::vector<Refusal> refusals = {
      {"false end", 5, "one\nsix 6 ships\n", 5, 2, 5, "digit run \"6\" would end part 5 early"},
      {"false start", 20, "see 25 here\n", 20, 1, 5,
       "digit run \"25\" would be taken for the marker of part 25"},
      {"hidden end", 12, "the last 1\n", 12, 1, 10, "digit run \"1\" would hide the end of part 12"},
      {"own marker on a line of its own", 30, "page\n30\n", 30, 2, 1,
       "digit run \"30\" stands on a line of its own inside the text, as the marker of part 30 "
       "does"},
      {"markers run together", 2, "", 2, 1, 1,
       "text too short: its marker and what follows would be taken for the marker of part 23"},
      {"hidden marker", 89, "", 89, 1, 1,
       "text too short: its marker and what follows would hide the marker of part 90"},
      {"ctrl-z", 7, "a\nb\x1a" "c\n", 7, 2, 2, "a Ctrl-Z would end the database here"},
      {"lone cr", 8, "a\rb\n", 8, 1, 2, "a carriage return outside a line end would be lost"},
      {"capacity", 40, std::string(59999, 'a') + "\nb\n", 40, 2, 1,
       "part 40 goes past the text capacity of 60000 bytes here"},
  };
  for (const Refusal& r : refusals) {
    // The other 99 texts hold no digits, so the first problem has to come from the changed one.
    std::vector<std::string> texts = uniform(100, "a text\n");
    texts[static_cast<size_t>(r.part) - 1] = r.text;
    // The old content shows that a refused build empties the string instead of leaving a stale
    // database in it.
    std::string database = "old";
    BuildProblems problems;
    EXPECT_FALSE(build_database(texts, database, problems)) << r.name;
    EXPECT_EQ(database, "") << r.name;
    ASSERT_FALSE(problems.first.empty()) << r.name;
    const BuildProblem& p = problems.first[0];
    EXPECT_EQ(p.part, r.problem_part) << r.name;
    EXPECT_EQ(p.line, r.line) << r.name;
    EXPECT_EQ(p.column, r.column) << r.name;
    EXPECT_EQ(p.message, r.message) << r.name;
  }
}

TEST(BuildDatabaseTest, DigitsThatNoSearchMeetsAreKept) {
  std::vector<std::string> texts = uniform(kLastPart, "a text\n");
  // None of 1789, 56 and 0 holds a 4, the digit with which the numbers around part 400 begin.
  texts[399] = "In 1789 there were 56 boats and 0 ships.\n";  // part 400
  // No part number begins with 0.
  texts[2] = "Route 0, by the 00 road.\n";                    // part 3
  // A text that names its own number after its marker: the search has
  // stopped at the marker before it.
  texts[1] = "\nna\x8Bve how 2 ember\n2 or so.\n";              // part 2
  texts[26] = "\nthe 27 of them\n27 all told.\n";              // part 27
  texts[211] = "\nroom 212\n";                                   // part 212
  std::string database = build_or_fail(texts);
  expect_every_part_whole(texts, database);
}

// qrvn fails for a number the database does not hold: no bulletin.
void expect_every_absent_number_fails(const std::string& database, int parts) {
  for (int n = parts + 1; n <= kLastPart; ++n) {
    std::string shown = locate::qrvn_text(database, n);
    // Both ways of failing count: no marker is met, or one is met but no end follows it. EXPECT is
    // used so that each wrongly shown number is listed.
    EXPECT_TRUE(shown == "<not found>" || shown == "<no end>") << "part " << n << ": " << shown;
  }
}

TEST(BuildDatabaseTest, ANumberTheDatabaseDoesNotHoldIsNeverShown) {
  // Harmless to parts 1 to 20, but a search for 24 stops at "24" and
  // copies up to the "25" behind it.
  std::vector<std::string> texts = uniform(20, "\nA RECIPE FOR FISH SOUP\nSimmer well.\n");
  texts[9] = "\nServes 24, at 25 pence each.\n";
  std::string database;
  BuildProblems problems;
  EXPECT_FALSE(build_database(texts, database, problems));
  ASSERT_EQ(problems.count, 1u);
  EXPECT_EQ(format_problem(problems.first[0], nullptr),
            "2:8: part 10: digit run \"24\" would be taken for the marker of part 24, which the "
            "database does not hold: qrvn would show what follows");

  // A sound collection of every size leaves every other number unfound,
  // the end marker's number included.
  for (int parts : {1, 8, 20, 33, 49, 60, 120, 454}) {
    // The text has no digits, so a search can meet nothing but markers. The sizes stop at 454, as
    // a database of 455 parts leaves no number absent.
    std::vector<std::string> sound = uniform(parts, "\nThe sea was calm tonight.\n");
    database = build_or_fail(sound);
    expect_every_part_whole(sound, database);
    expect_every_absent_number_fails(database, parts);
  }
}

TEST(BuildDatabaseTest, ListsEveryUnsafeDigitRunInOnePass) {
  // Part 3 is the last one, yet a 4 in it is refused, because the end marker 4 closes it. The
  // second 3 and the second 4 are listed too, although the first of each already spoils its text.
  std::vector<std::string> texts = {"\nI keep 3 cats and 3 dogs.\n", "\nTwo.\n", "\nfrom 4 to 4\n"};
  std::string database;
  BuildProblems problems;
  EXPECT_FALSE(build_database(texts, database, problems));
  std::vector<std::string> listed;
  for (const BuildProblem& p : problems.first) listed.push_back(format_problem(p, nullptr));
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "2:8: part 1: digit run \"3\" would be taken for the marker of part 3",
                        "2:19: part 1: digit run \"3\" would be taken for the marker of part 3",
                        "2:6: part 3: digit run \"4\" would end part 3 early",
                        "2:11: part 3: digit run \"4\" would end part 3 early",
                    }));
}

// A text of part 2 that is "2" on a line of its own, right behind its
// marker: the search for 22 takes the two for its marker, and the own
// marker's check blames the same place. The place is listed once.
TEST(BuildDatabaseTest, APlaceBlamedByTwoChecksIsListedOnce) {
  std::vector<std::string> texts = uniform(30, "a text\n");
  texts[1] = "2\n";
  std::string database;
  BuildProblems problems;
  EXPECT_FALSE(build_database(texts, database, problems));
  ASSERT_EQ(problems.count, 1u);
  ASSERT_EQ(problems.first.size(), 1u);
  EXPECT_EQ(format_problem(problems.first[0], nullptr),
            "1:1: part 2: digit run \"2\" would be taken for the marker of part 22");
}

TEST(BuildDatabaseTest, RefusesMorePartsThanTheVolumesHoldAndNone) {
  std::string database;
  BuildProblems problems;
  EXPECT_FALSE(build_database(uniform(kLastPart + 1, "a\n"), database, problems));
  ASSERT_EQ(problems.count, 1u);
  EXPECT_EQ(problems.first[0].part, 456);
  EXPECT_EQ(problems.first[0].message, "more than 455 parts: the three volumes end at part 455");
  // Starts from a fresh list, so the count of 1 below belongs to the second call alone.
  problems = BuildProblems{};
  EXPECT_FALSE(build_database({}, database, problems));
  ASSERT_EQ(problems.count, 1u);
  // With no part to point at, the message carries no line, column or part number.
  EXPECT_EQ(format_problem(problems.first[0], nullptr), "the source holds no part");
}

// A byte no layout stores is named, and the layout is still proven around
// it: the digit run behind it is found, and nothing else (a Ctrl-Z left in
// would end the reading there, and every part after it with it).
TEST(BuildDatabaseTest, FindsDigitProblemsBesideBytesThatCannotBeStored) {
  struct Case {
    const char* text;
    const char* byte_problem;
  };
  const Case cases[] = {
      {"a\rb and 6 more\n", "1:2: part 5: a carriage return outside a line end would be lost"},
      {"a\032b and 6 more\n", "1:2: part 5: a Ctrl-Z would end the database here"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts = uniform(20, "a text\n");
    texts[4] = c.text;  // part 5
    std::string database;
    BuildProblems problems;
    EXPECT_FALSE(build_database(texts, database, problems));
    ASSERT_EQ(problems.count, 2u) << c.byte_problem;
    EXPECT_EQ(format_problem(problems.first[0], nullptr), c.byte_problem);
    EXPECT_EQ(format_problem(problems.first[1], nullptr),
              "1:9: part 5: digit run \"6\" would end part 5 early");
    EXPECT_EQ(database, "");
  }
}

}  // namespace
