/*
 * Runs highlight_capitals over texts and compares the buffer afterwards, so both what is coloured
 * and what is left alone are checked. A run of three or more bytes, A to Z with single spaces
 * between them, is wrapped in the capitals sequence and the reset, unless it equals a name whose
 * case mode is above 0. make_table and make_buffer build the input, highlight_table prepares the
 * names before the pass, and expand turns readable patterns into the expected bytes. The last
 * tests fill the buffer close to its capacity.
 */
#include "capitals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colours.h"
#include "names.h"
#include "text_buffer_support.h"

namespace {

// The sequences of the colours make_table gives: record 0 light grey on
// black, record 1 bright red on black.
const std::string kReset = "\x1b[0;37;40m";
const std::string kCapitals = "\x1b[1;31;40m";

struct Name {
  const char* name;
  int16_t mode;
};

// A table as read, in PC colour numbers.
NameTable make_table(const std::vector<Name>& names) {
  NameTable table{};
  strcpy(table.names[0], "Default");
  strcpy(table.names[1], "CAPITALS");
  table.namec[0][kForeground] = 7;
  table.namec[0][kBackground] = 0;
  table.namec[0][kCaseMode] = 1;
  // PC colour 12 is 8 for bright plus 4 for red; it comes out as 1;31, since ANSI counts red as 1.
  table.namec[1][kForeground] = 12;
  table.namec[1][kBackground] = 0;
  // Records 0 and 1 carry case mode 1 as well, so the case with the text CAPITALS shows that they
  // are passed over by position, not by mode.
  table.namec[1][kCaseMode] = 1;
  table.co = 2 + static_cast<int>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    strcpy(table.names[2 + i], names[i].name);
    table.namec[2 + i][kForeground] = 2;
    table.namec[2 + i][kBackground] = 0;
    table.namec[2 + i][kCaseMode] = names[i].mode;
  }
  return table;
}

// The capitals pass as the ANSI bulletin runs it: with the names as name
// highlighting prepared them.
bool highlight_table(TextBuffer& buffer, const NameTable& table) {
  return highlight_capitals(buffer, prepare_names(table), map_colours(table));
}

// The buffer past p is filled with capitals, so a pass that reads beyond
// the text would lengthen a word.
std::unique_ptr<TextBuffer> make_buffer(const std::string& text) {
  return text_buffer::make(text, 'Z');
}
using text_buffer::contents;

// {C} stands for the capitals sequence, {R} for the reset.
std::string expand(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // i moves on by two here and the loop adds the third. compare shortens its range near the end,
    // so the pattern's last bytes need no check.
    if (pattern.compare(i, 3, "{C}") == 0) {
      out += kCapitals;
      i += 2;
    } else if (pattern.compare(i, 3, "{R}") == 0) {
      out += kReset;
      i += 2;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string highlight(const NameTable& table, const std::string& text) {
  auto buffer = make_buffer(text);
  EXPECT_TRUE(highlight_table(*buffer, table));
  return contents(*buffer);
}

struct Case {
  const char* what;
  std::string text;
  std::string expected;  // pattern for expand()
};

class CapitalsWords : public testing::TestWithParam<Case> {};

TEST_P(CapitalsWords, Pass) {
  const Case& c = GetParam();
  EXPECT_EQ(highlight(make_table({}), c.text), expand(c.expected)) << c.what;
}

// The bytes are counted with the spaces: "A B" is three and is coloured, while "AB  CD" is two
// runs of two and stays plain. The literal before BCD is split because a hex escape would take B,
// C and D as further digits.
const Case kWords[] = {
    {"three capitals at the start", "THE cat", "{C}THE{R} cat"},
    {"at the start of a line", "a line\nTHE end", "a line\n{C}THE{R} end"},
    {"single spaces belong to the word", "I AM here", "{C}I AM{R} here"},
    {"a capital, a space and a capital make three", "A B", "{C}A B{R}"},
    {"two spaces make two words", "ABC  DEF", "{C}ABC{R}  {C}DEF{R}"},
    {"two short words stay", "AB  CD", "AB  CD"},
    {"one and two capitals stay", "I am OK.", "I am OK."},
    {"capitals inside a mixed word", "AbCDEF", "Ab{C}CDEF{R}"},
    {"lower case around", "abcDEFghi", "abc{C}DEF{R}ghi"},
    {"@ and [ beside the letters are not capitals", "@ABC[", "@{C}ABC{R}["},
    {"at the very end of the text", "x ABC", "x {C}ABC{R}"},
    {"a capital as the last byte after a space", "ABC D", "{C}ABC D{R}"},
    {"a space as the last byte is not part of it", "ABC ", "{C}ABC{R} "},
    {"two capitals at the end, nothing past the text", "x AB", "x AB"},
    // The byte that ended a word is skipped, and only that one.
    {"resume after a coloured word", "ABC.DEFG", "{C}ABC{R}.{C}DEFG{R}"},
    {"resume after a short word", "ABxCDE", "ABx{C}CDE{R}"},
    {"resume after a single capital", "I.ABC", "I.{C}ABC{R}"},
    {"code page 437 capitals do not count", "\x8e\x99\x9a \x8e" "BCD", "\x8e\x99\x9a \x8e{C}BCD{R}"},
    {"no capitals", "plain text 123", "plain text 123"},
    {"empty", "", ""},
};
INSTANTIATE_TEST_SUITE_P(Words, CapitalsWords, testing::ValuesIn(kWords));

struct ExclusionCase {
  const char* what;
  std::vector<Name> names;
  std::string text;
  std::string expected;
};

class CapitalsExclusion : public testing::TestWithParam<ExclusionCase> {};

TEST_P(CapitalsExclusion, Pass) {
  const ExclusionCase& c = GetParam();
  EXPECT_EQ(highlight(make_table(c.names), c.text), expand(c.expected)) << c.what;
}

// The whole run has to equal the prepared name. ANN_LEE matches "ANN LEE", but two spaces make two
// runs and neither is the name; "BOBBY BOB AND" is one run, so the BOB inside it does not count.
const ExclusionCase kExclusions[] = {
    {"case mode 1", {{"BOB", 1}}, "BOB ran", "BOB ran"},
    {"case mode 2, prepared to capitals", {{"bob", 2}}, "BOB ran", "BOB ran"},
    {"case mode 4", {{"BOB", 4}}, "BOB ran", "BOB ran"},
    {"case mode 0 is not excluded", {{"BOB", 0}}, "BOB ran", "{C}BOB{R} ran"},
    {"a negative case mode is not excluded", {{"BOB", -1}}, "BOB ran", "{C}BOB{R} ran"},
    {"case mode 3 is in lower case", {{"BOB", 3}}, "BOB ran", "{C}BOB{R} ran"},
    {"the whole word must equal the name", {{"BOB", 1}}, "BOBBY BOB AND",
     "{C}BOBBY BOB AND{R}"},
    {"a name with a space", {{"ANN_LEE", 1}}, "ANN LEE", "ANN LEE"},
    {"the parts of a name are words", {{"ANN_LEE", 1}}, "ANN  LEE", "{C}ANN{R}  {C}LEE{R}"},
    {"any record with a case mode above 0", {{"BOB", 0}, {"BOB", 1}}, "BOB", "BOB"},
    {"records 0 and 1 are no names", {}, "CAPITALS", "{C}CAPITALS{R}"},
};
INSTANTIATE_TEST_SUITE_P(Names, CapitalsExclusion, testing::ValuesIn(kExclusions));

TEST(CapitalsLongWords, CountedWholeBeyondTheWordBuffer) {
  NameTable table = make_table({{"AAA", 1}});
  // The name AAA would match a long run of A that was cut short. It must stay plain after the run
  // while BCD is coloured, which shows that the scan goes on at the right byte.
  for (size_t n : {48u, 49u, 50u, 60u, 300u}) {
    std::string word(n, 'A');
    EXPECT_EQ(highlight(table, word + ".AAA,BCD"), expand("{C}" + word + "{R}.AAA,{C}BCD{R}"))
        << n;
  }
  // Spaced capitals count their spaces.
  std::string spaced;
  for (int k = 0; k < 40; ++k) spaced += k == 0 ? "Q" : " Q";
  EXPECT_EQ(highlight(table, spaced + "!XYZ"), expand("{C}" + spaced + "{R}!{C}XYZ{R}"));
}

TEST(CapitalsTable, FewerThanTwoRecordsDoNothing) {
  for (int co : {0, 1}) {
    NameTable table = make_table({});
    // With no record 1 there is no colour for capitals; the pass leaves the text and still returns
    // true.
    table.co = co;
    auto buffer = make_buffer("THE END");
    EXPECT_TRUE(highlight_table(*buffer, table));
    EXPECT_EQ(contents(*buffer), "THE END") << co;
  }
}

TEST(CapitalsTable, BlackForegroundStillColours) {
  NameTable table = make_table({});
  // Colour 0 is a real choice, not a sign for none.
  table.namec[1][kForeground] = 0;
  table.namec[1][kBackground] = 0;
  EXPECT_EQ(highlight(table, "THE"), "\x1b[0;30;40mTHE\x1b[0;37;40m");
}

TEST(CapitalsCapacity, InsertedOnlyWhenBothSequencesFit) {
  NameTable table = make_table({});
  // Each sequence is 10 bytes, so a highlight adds 20, and a text 20 bytes below the capacity
  // grows to exactly the capacity.
  auto fits = make_buffer("ABC" + std::string(kTextCapacity - 23, '.'));
  EXPECT_TRUE(highlight_table(*fits, table));
  EXPECT_EQ(fits->p, kTextCapacity);
  EXPECT_EQ(contents(*fits).substr(0, 24), expand("{C}ABC{R}."));

  // 19 is one byte short, and 10 would take the first sequence but not the reset. Nothing may be
  // inserted then, or the colour would run on.
  for (size_t room : {19u, 10u, 0u}) {
    auto full = make_buffer("ABC" + std::string(kTextCapacity - room - 3, '.'));
    std::string before = contents(*full);
    EXPECT_FALSE(highlight_table(*full, table)) << room;
    EXPECT_EQ(contents(*full), before) << room;
  }
}

TEST(CapitalsCapacity, LaterWordsSkippedOnceOneDoesNotFit) {
  // Room for two highlights: the third word does not fit.
  NameTable table = make_table({});
  // 14 bytes of words and the dots leave 50 free. Two highlights take 40, and the 10 left are too
  // few for SIX, so p ends 10 below the capacity.
  std::string text = "ONE. TWO. SIX." + std::string(kTextCapacity - 50 - 14, '.');
  auto buffer = make_buffer(text);
  EXPECT_FALSE(highlight_table(*buffer, table));
  EXPECT_EQ(buffer->p, kTextCapacity - 10);
  EXPECT_EQ(contents(*buffer).substr(0, 56), expand("{C}ONE{R}. {C}TWO{R}. SIX.") + "..");
}

}  // namespace
