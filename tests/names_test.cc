#include "names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "text_buffer_support.h"

namespace {

// The sequences of the colours make_table gives: record 0 light grey on
// black, the names yellow on blue and green on black.
const std::string kReset = "\x1b[0;37;40m";
const std::string kFirst = "\x1b[1;33;44m";   // record 2
const std::string kSecond = "\x1b[0;32;40m";  // record 3

struct Name {
  const char* name;
  int16_t mode;
};

NameTable make_table(const std::vector<Name>& names) {
  NameTable table{};
  // PC colour numbers, as QRVN.CFG holds them.
  const int16_t colours[][2] = {{7, 0}, {12, 0}, {14, 1}, {2, 0}, {5, 4}};
  strcpy(table.names[0], "Default");
  strcpy(table.names[1], "Capitals");
  table.co = 2 + static_cast<int>(names.size());
  for (int r = 0; r < table.co; ++r) {
    table.namec[r][kForeground] = colours[r < 4 ? r : 4][0];
    table.namec[r][kBackground] = colours[r < 4 ? r : 4][1];
    table.namec[r][kCaseMode] = 1;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    strcpy(table.names[2 + i], names[i].name);
    table.namec[2 + i][kCaseMode] = names[i].mode;
  }
  return table;
}

// Name highlighting as the ANSI bulletin runs it on a table as read.
bool highlight_table(TextBuffer& buffer, const NameTable& table) {
  return highlight_names(buffer, prepare_names(table), map_colours(table));
}

// The buffer past p is filled with filler, so a pass that reads beyond the
// text finds bytes that would complete a name.
using text_buffer::contents;
const auto make_buffer = text_buffer::make;

// {1} and {2} stand for the sequences of records 2 and 3, {R} for the reset.
std::string expand(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 3, "{1}") == 0) {
      out += kFirst;
    } else if (pattern.compare(i, 3, "{2}") == 0) {
      out += kSecond;
    } else if (pattern.compare(i, 3, "{R}") == 0) {
      out += kReset;
    } else {
      out += pattern[i];
      continue;
    }
    i += 2;
  }
  return out;
}

std::string highlight(const std::vector<Name>& names, const std::string& text,
                      unsigned char filler = 'x') {
  NameTable table = make_table(names);
  auto buffer = make_buffer(text, filler);
  EXPECT_TRUE(highlight_table(*buffer, table));
  return contents(*buffer);
}

TEST(PrepareNames, UnderscoresAndCaseModesOnRecordsTwoOnward) {
  NameTable table = make_table({{"anna_lee", 2},
                                {"ANNA_Lee", 3},
                                {"Mc_Gee", 1},
                                {"x_y", 0},
                                {"@az`{\x84q", 2},
                                {"@AZ[{\x8eQ", 3},
                                {"Mixed_Up", -4}});
  strcpy(table.names[0], "De_fault");
  strcpy(table.names[1], "Ca_ps");
  table.namec[0][kCaseMode] = 2;
  table.namec[1][kCaseMode] = 3;
  PreparedNames prepared = prepare_names(table);
  EXPECT_STREQ(prepared.text[0], "De_fault");
  EXPECT_STREQ(prepared.text[1], "Ca_ps");
  EXPECT_STREQ(prepared.text[2], "ANNA LEE");
  EXPECT_STREQ(prepared.text[3], "anna lee");
  EXPECT_STREQ(prepared.text[4], "Mc Gee");
  EXPECT_STREQ(prepared.text[5], "x y");
  // Only ASCII letters change; the bytes beside the letter ranges and code
  // page 437 letters stay.
  EXPECT_STREQ(prepared.text[6], "@AZ`{\x84Q");
  EXPECT_STREQ(prepared.text[7], "@az[{\x8eq");
  EXPECT_STREQ(prepared.text[8], "Mixed Up");
}

struct Case {
  const char* what;
  std::vector<Name> names;
  std::string text;
  std::string expected;  // pattern for expand()
};

class NameHighlight : public testing::TestWithParam<Case> {};

TEST_P(NameHighlight, Pass) {
  const Case& c = GetParam();
  EXPECT_EQ(highlight(c.names, c.text), expand(c.expected)) << c.what;
}

// What may stand before an occurrence: only that one byte is examined.
const Case kBytesBefore[] = {
    {"at position 0", {{"Bob", 1}}, "Bob ran", "{1}Bob{R} ran"},
    {"after a space", {{"Bob", 1}}, "a Bob", "a {1}Bob{R}"},
    {"after a digit", {{"Bob", 1}}, "7Bob", "7{1}Bob{R}"},
    {"after a parenthesis", {{"Bob", 1}}, "(Bob)", "({1}Bob{R})"},
    {"after a line feed", {{"Bob", 1}}, "x\nBob", "x\n{1}Bob{R}"},
    {"after @, just below A", {{"Bob", 1}}, "@Bob", "@{1}Bob{R}"},
    {"after {, just above z", {{"Bob", 1}}, "{Bob", "{{1}Bob{R}"},
    {"after 0x80", {{"Bob", 1}}, "\x80" "Bob", "\x80{1}Bob{R}"},
    {"after 0xFF", {{"Bob", 1}}, "\xff" "Bob", "\xff{1}Bob{R}"},
    {"after A", {{"Bob", 1}}, "ABob", "ABob"},
    {"after z", {{"Bob", 1}}, "zBob", "zBob"},
    {"after [", {{"Bob", 1}}, "[Bob", "[Bob"},
    {"after backslash", {{"Bob", 1}}, "\\Bob", "\\Bob"},
    {"after ]", {{"Bob", 1}}, "]Bob", "]Bob"},
    {"after ^", {{"Bob", 1}}, "^Bob", "^Bob"},
    {"after _", {{"Bob", 1}}, "_Bob", "_Bob"},
    {"after backquote", {{"Bob", 1}}, "`Bob", "`Bob"},
    {"start of a longer word", {{"Bob", 1}}, "Bobby", "{1}Bob{R}by"},
    {"followed by a letter is fine", {{"Bob", 1}}, "Bobs", "{1}Bob{R}s"},
    {"case-sensitive", {{"Bob", 1}}, "bob BOB", "bob BOB"},
    {"cut off by the end of the text", {{"Bob", 1}}, "a Bo", "a Bo"},
};
INSTANTIATE_TEST_SUITE_P(BytesBefore, NameHighlight, testing::ValuesIn(kBytesBefore));

// Scanning resumes 21 bytes after the start of the inserted sequence. With
// the reset sequence ESC [0;37;40m that is the byte after it for a name of
// one character, inside it for 2 to 11 characters.
const Case kResume[] = {
    {"one character, every occurrence", {{"X", 1}}, "X X(X)", "{1}X{R} {1}X{R}({1}X{R})"},
    {"one character directly after the reset is not matched", {{"X", 1}}, "XX",
     "{1}X{R}X"},
    // The m of the inserted colour sequence follows a digit; scanning it
    // again would highlight it over and over.
    {"one character found in the sequences", {{"m", 1}}, "m", "{1}m{R}"},
    // Length 2 resumes on the m ending the reset; behind it the text goes
    // on with a space, so "m " stands there whole after the digit 0.
    {"two characters, matched again in the reset", {{"m_", 1}}, "m  x",
     "{1}m \x1b[0;37;40{1}m {R}x"},
    // Length 7 resumes at the 3 of the reset: its ";37;40m" is not scanned.
    {"seven characters, the reset's tail is passed", {{";37;40m", 1}}, ";37;40m",
     "{1};37;40m{R}"},
    // Length 8 resumes at the ; after the 0 of the reset.
    {"eight characters, the reset's tail is scanned", {{";37;40m_", 1}}, ";37;40m  x",
     "{1};37;40m \x1b[0{1};37;40m {R}x"},
    // Length 12 resumes inside the name; the scan still reaches the reset.
    {"twelve characters, scanned from inside the name", {{"m_abcdefghij", 1}},
     "m abcdefghij abcdefghij", "{1}m abcdefghij\x1b[0;37;40{1}m abcdefghij{R}"},
    {"repeated", {{"Bob", 1}}, "Bob Bob,Bob.", "{1}Bob{R} {1}Bob{R},{1}Bob{R}."},
    {"overlapping occurrences", {{"aa", 1}}, "aaa aa", "{1}aa{R}a {1}aa{R}"},
};
INSTANTIATE_TEST_SUITE_P(Resume, NameHighlight, testing::ValuesIn(kResume));

// Several records: one pass each, in record order, over what the earlier
// passes left.
const Case kRecords[] = {
    {"only records 0 and 1", {}, "Default Capitals Bob", "Default Capitals Bob"},
    {"case mode 0 is skipped", {{"Bob", 0}}, "Bob", "Bob"},
    {"a negative case mode highlights", {{"Bob", -1}}, "Bob", "{1}Bob{R}"},
    {"case mode 4 highlights as written", {{"bOb", 4}}, "bOb Bob", "{1}bOb{R} Bob"},
    {"case mode 2 matches upper case only", {{"bob", 2}}, "Bob BOB bob", "Bob {1}BOB{R} bob"},
    {"case mode 3 matches lower case only", {{"BOB", 3}}, "Bob BOB bob", "Bob BOB {1}bob{R}"},
    {"underscore matches a space", {{"Ann_Lee", 1}}, "Ann Lee Ann_Lee", "{1}Ann Lee{R} Ann_Lee"},
    {"same name twice keeps the first colours", {{"Bob", 1}, {"Bob", 1}}, "Bob Bob",
     "{1}Bob{R} {1}Bob{R}"},
    {"short name first", {{"Ann", 1}, {"Ann_Lee", 1}}, "Ann Lee", "{1}Ann{R} Lee"},
    {"long name first", {{"Ann_Lee", 1}, {"Ann", 1}}, "Ann Lee, Ann",
     "{1}Ann Lee{R}, {2}Ann{R}"},
    {"a name inside a highlighted one, after a space", {{"Ann_Lee", 1}, {"Lee", 1}}, "Ann Lee",
     "{1}Ann {2}Lee{R}{R}"},
    {"a name of code page 437 letters", {{"\x84ra", 1}}, "\x84ra \x84" "\x84ra",
     "{1}\x84ra{R} \x84{1}\x84ra{R}"},
    {"a skipped record does not stop later ones", {{"Ann", 0}, {"Lee", 1}}, "Ann Lee",
     "Ann {2}Lee{R}"},
};
INSTANTIATE_TEST_SUITE_P(Records, NameHighlight, testing::ValuesIn(kRecords));

TEST(NameHighlight, NothingIsReadPastTheText) {
  // The bytes after p would complete the name.
  EXPECT_EQ(highlight({{"Bob", 1}}, "x Bo", 'b'), "x Bo");
  EXPECT_EQ(highlight({{"X", 1}}, "", 'X'), "");
}

// A buffer of size bytes of dots with "Bob " at the given positions.
std::unique_ptr<TextBuffer> dotted(size_t size, const std::vector<size_t>& at) {
  auto buffer = make_buffer(std::string(size, '.'), 'B');
  for (size_t i : at) memcpy(buffer->text + i, "Bob ", 4);
  return buffer;
}

TEST(NameCapacity, InsertedOnlyWhenBothSequencesFit) {
  NameTable table = make_table({{"Bob", 1}});
  auto fits = dotted(kTextCapacity - 20, {0});
  EXPECT_TRUE(highlight_table(*fits, table));
  EXPECT_EQ(fits->p, kTextCapacity);
  EXPECT_EQ(contents(*fits).substr(0, 24), expand("{1}Bob{R} "));

  // Room for one sequence but not both: nothing is inserted.
  for (size_t room : {19u, 10u, 0u}) {
    auto full = dotted(kTextCapacity - room, {0, 100});
    std::string before = contents(*full);
    EXPECT_FALSE(highlight_table(*full, table)) << room;
    EXPECT_EQ(contents(*full), before) << room;
  }
}

TEST(NameCapacity, LaterHighlightsSkippedOnceOneDoesNotFit) {
  // Room for two highlights; three occurrences of the first name, one of
  // the second after them.
  NameTable table = make_table({{"Bob", 1}, {"Ann", 1}});
  auto buffer = dotted(kTextCapacity - 50, {10, 20, 30});
  memcpy(buffer->text + 40, "Ann ", 4);
  EXPECT_FALSE(highlight_table(*buffer, table));
  EXPECT_EQ(buffer->p, kTextCapacity - 10);
  std::string expected = std::string(10, '.') + expand("{1}Bob{R} ") + std::string(6, '.') +
                         expand("{1}Bob{R} ") + std::string(6, '.') + "Bob " +
                         std::string(6, '.') + "Ann ";
  EXPECT_EQ(contents(*buffer).substr(0, expected.size()), expected);
}

}  // namespace
