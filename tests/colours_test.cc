/*
 * Checks how palette numbers in a NameTable become ANSI colour codes, and how two such codes
 * become a ten-byte escape sequence. The mapping tests fill a table, call map_colours and read the
 * same table back, because it is rewritten in place. The sequence tests compare exact bytes,
 * either from two numbers through a helper with a guarded buffer or from one record of a table.
 */
#include "colours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(MapColours, BothPalettesAndValuesOutsideThem) {
  // Numbers 8 to 15 get 40 to 47, ten above the codes of 0 to 7; the sequence takes the ten off
  // again and sets intensity 1. So 14 becomes 43 here and goes out as 1;33.
  const int16_t foreground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 40, 44, 42, 46, 41, 45, 43, 47};
  const int16_t background[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  NameTable table{};
  table.co = 16;
  for (int16_t i = 0; i < 16; ++i) {
    table.namec[i][kForeground] = i;
    table.namec[i][kBackground] = static_cast<int16_t>(i % 8);
    table.namec[i][kCaseMode] = i;
  }
  map_colours(table);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(table.namec[i][kForeground], foreground[i]) << i;
    EXPECT_EQ(table.namec[i][kBackground], background[i % 8]) << i;
    EXPECT_EQ(table.namec[i][kCaseMode], i) << i;
  }

  // These lie just beyond 0 to 15 and 0 to 7, or far off. 15 is a foreground number but no
  // background one, and 37 with 40 is a pair already mapped, which has to stay as it is.
  const int16_t outside[][2] = {{16, 8}, {-1, -1}, {100, 15}, {-32768, 32767}, {37, 40}};
  NameTable odd{};
  odd.co = 5;
  for (int i = 0; i < 5; ++i) {
    odd.namec[i][kForeground] = outside[i][0];
    odd.namec[i][kBackground] = outside[i][1];
  }
  map_colours(odd);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(odd.namec[i][kForeground], outside[i][0]) << i;
    EXPECT_EQ(odd.namec[i][kBackground], outside[i][1]) << i;
  }
}

TEST(MapColours, OnlyRecordsRead) {
  NameTable table{};
  table.co = 2;
  // Record 2 lies past co, so its 7 and 1 must survive although both are valid palette numbers.
  table.namec[2][kForeground] = 7;
  table.namec[2][kBackground] = 1;
  map_colours(table);
  EXPECT_EQ(table.namec[0][kForeground], 30);
  EXPECT_EQ(table.namec[1][kBackground], 40);
  EXPECT_EQ(table.namec[2][kForeground], 7);
  EXPECT_EQ(table.namec[2][kBackground], 1);
}

// The sequence, built into a larger array, so a byte written past the ten
// shows.
std::string sequence(int16_t fg, int16_t bg) {
  unsigned char out[kSequenceLength + 4];
  memset(out, '#', sizeof out);
  colour_sequence(fg, bg, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + kSequenceLength), 4), "####");
  // The length is given because no NUL ends the array.
  return std::string(reinterpret_cast<char*>(out), kSequenceLength);
}

struct SequenceCase {
  int16_t fg;
  int16_t bg;
  const char* expected;
};

TEST(ColourSequence, TwoDigitCodes) {
  const SequenceCase cases[] = {
      {43, 44, "\x1b[1;33;44m"},  // yellow on blue
      {37, 40, "\x1b[0;37;40m"},  // light grey on black
      {40, 40, "\x1b[1;30;40m"},  // dark grey: intensity 1 with black
      {47, 47, "\x1b[1;37;47m"},
      {30, 41, "\x1b[0;30;41m"},
      {39, 40, "\x1b[0;39;40m"},  // 39 is not above 39
  };
  for (const SequenceCase& c : cases) {
    EXPECT_EQ(sequence(c.fg, c.bg), c.expected) << c.fg << " " << c.bg;
  }
}

// A number without exactly two digits goes out as the last two digits of
// its magnitude, zero-padded, so the sequence keeps its ten bytes.
TEST(ColourSequence, OtherNumbersKeepTenBytes) {
  // A bright number loses its ten before the digits are cut: 123 gives 113, then 13. The magnitude
  // of -32768 does not fit in 16 bits, yet its 68 must come out right.
  const SequenceCase cases[] = {
      {5, 40, "\x1b[0;05;40m"},
      {0, 0, "\x1b[0;00;00m"},
      {16, 8, "\x1b[0;16;08m"},
      {-1, -3, "\x1b[0;01;03m"},
      {123, 100, "\x1b[1;13;00m"},   // bright: 113
      {109, 44, "\x1b[1;99;44m"},    // bright: 99
      {110, 44, "\x1b[1;00;44m"},    // bright: 100
      {-32768, 32767, "\x1b[0;68;67m"},
      {32767, -32768, "\x1b[1;57;68m"},  // bright: 32757
  };
  for (const SequenceCase& c : cases) {
    EXPECT_EQ(sequence(c.fg, c.bg), c.expected) << c.fg << " " << c.bg;
  }
}

TEST(ColourSequence, RecordSequenceLeavesTheRecord) {
  NameTable table{};
  table.co = 3;
  table.namec[2][kForeground] = 45;
  table.namec[2][kBackground] = 42;
  // Exactly the sequence length, with no room for a terminator.
  unsigned char out[kSequenceLength];
  record_sequence(table, 2, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), kSequenceLength), "\x1b[1;35;42m");
  EXPECT_EQ(table.namec[2][kForeground], 45);
  EXPECT_EQ(table.namec[2][kBackground], 42);
}

}  // namespace
