#include "colours.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A PC text-mode colour number holds blue in bit 0, green in bit 1, red in
// bit 2 and brightness in bit 3; an ANSI colour holds red in bit 0, green
// in bit 1 and blue in bit 2. Its foreground code is 30 on, its background
// code 40 on, and a bright foreground is the normal code plus 10.
int16_t ansi_colour(int pc) {
  return static_cast<int16_t>((pc & 1) << 2 | (pc & 2) | (pc & 4) >> 2);
}

NameTable table_of(const std::vector<std::array<int16_t, 2>>& colours) {
  NameTable table{};
  table.co = static_cast<int>(colours.size());
  for (size_t r = 0; r < colours.size(); ++r) {
    table.namec[r][kForeground] = colours[r][0];
    table.namec[r][kBackground] = colours[r][1];
  }
  return table;
}

TEST(MapColours, EveryPcColourToItsCode) {
  std::vector<std::array<int16_t, 2>> colours;
  for (int16_t pc = 0; pc < 16; ++pc) colours.push_back({pc, static_cast<int16_t>(pc % 8)});
  AnsiPalette palette = map_colours(table_of(colours));
  ASSERT_EQ(palette.co, 16);
  for (int pc = 0; pc < 16; ++pc) {
    int bright = pc >= 8 ? 10 : 0;
    EXPECT_EQ(palette.records[pc].fg, 30 + ansi_colour(pc) + bright) << pc;
    EXPECT_EQ(palette.records[pc].bg, 40 + ansi_colour(pc % 8)) << pc;
  }
}

TEST(MapColours, NumbersOutsideThePalettesStay) {
  const std::vector<std::array<int16_t, 2>> outside = {
      {16, 8}, {-1, -1}, {100, 15}, {-32768, 32767}, {37, 40}};
  AnsiPalette palette = map_colours(table_of(outside));
  ASSERT_EQ(palette.co, 5);
  for (size_t i = 0; i < outside.size(); ++i) {
    EXPECT_EQ(palette.records[i].fg, outside[i][0]) << i;
    EXPECT_EQ(palette.records[i].bg, outside[i][1]) << i;
  }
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

// Record by record, from the table as read: yellow on blue, light grey on
// black, and dark grey, which goes out as intensity 1 with black.
TEST(ColourSequence, RecordSequenceFromTheTable) {
  AnsiPalette palette = map_colours(table_of({{14, 1}, {7, 0}, {8, 0}}));
  const char* expected[] = {"\x1b[1;33;44m", "\x1b[0;37;40m", "\x1b[1;30;40m"};
  for (int r = 0; r < 3; ++r) {
    unsigned char out[kSequenceLength];
    record_sequence(palette, r, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), kSequenceLength), expected[r]) << r;
  }
}

}  // namespace
