#include "numbering.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// Selection, the locator and the builder all assume these shapes of the
// tables; a mistyped bound breaks one of them.
TEST(NumberingTest, VolumesAdjoinFromPartOne) {
  EXPECT_EQ(kFirstPart, 1);
  for (int i = 0; i < kVolumeCount; ++i) {
    EXPECT_LE(kVolumes[i].first, kVolumes[i].last) << i;
    if (i > 0) {
      EXPECT_EQ(kVolumes[i].first, kVolumes[i - 1].last + 1) << i;
    }
  }
}

// Each band starts above part one, which leaves the lowest parts to offset 0.
TEST(NumberingTest, SeekBandsAscendInsideTheVolumes) {
  for (int i = 0; i < kSeekBandCount; ++i) {
    EXPECT_GT(kSeekBands[i].first, kFirstPart) << i;
    EXPECT_LE(kSeekBands[i].first, kLastPart) << i;
    EXPECT_GT(kSeekBands[i].offset, 0) << i;
    if (i == 0) continue;
    EXPECT_GT(kSeekBands[i].first, kSeekBands[i - 1].first) << i;
    EXPECT_GT(kSeekBands[i].offset, kSeekBands[i - 1].offset) << i;
  }
}

// Where the search for a part starts, as the database layout gives it: a
// range of part numbers, bounds included, and its offset.
struct BandRange {
  int first;
  int last;
  long offset;
};
const BandRange kBandRanges[] = {
    {-32768, 49, 0},  // no seek: the stream stays at the start of the file
    {50, 99, 55000},    {100, 149, 125000}, {150, 199, 170000},
    {200, 249, 222000}, {250, 299, 262000}, {300, 349, 325000},
    {350, 399, 375000}, {400, 449, 445000}, {450, 32767, 510000},
};

TEST(SeekBandTest, EveryPartNumberStartsInItsBand) {
  for (const BandRange& band : kBandRanges) {
    for (int n = band.first; n <= band.last; ++n) {
      ASSERT_EQ(seek_band_offset(static_cast<int16_t>(n)), band.offset) << n;
    }
  }
}

// The marker of a part is its number in decimal: a "-" before a negative
// one, no leading zero, and it reads back as the number.
bool is_decimal_text_of(const char* text, int n) {
  const char* digits = text[0] == '-' ? text + 1 : text;
  size_t length = strlen(digits);
  if (length == 0 || (digits[0] == '0' && length > 1)) return false;
  for (size_t i = 0; i < length; ++i) {
    if (!is_digit(digits[i])) return false;
  }
  long value = 0;
  for (size_t i = 0; i < length; ++i) value = value * 10 + (digits[i] - '0');
  return (text[0] == '-' ? -value : value) == n && (text[0] == '-') == (n < 0);
}

TEST(PartTextTest, DecimalTextOfEverySixteenBitNumber) {
  for (int n = -32768; n <= 32767; ++n) {
    char text[kPartTextSize + 1];
    memset(text, '#', sizeof text);
    part_text(static_cast<int16_t>(n), text);
    ASSERT_EQ(text[kPartTextSize], '#') << n;  // nothing written past the text
    ASSERT_NE(memchr(text, '\0', kPartTextSize), nullptr) << n;
    ASSERT_TRUE(is_decimal_text_of(text, n)) << n << " as " << text;
  }
  char longest[kPartTextSize];
  part_text(-32768, longest);
  EXPECT_EQ(strlen(longest), static_cast<size_t>(kPartTextSize - 1));
}

TEST(PartTextTest, EndMarkerIsTheNextNumberAndThirtyFiveForThirtyThree) {
  // 33 and 34 both give 35, and 32767 wraps to -32768.
  const int cases[][2] = {{33, 35},  {34, 35},   {32, 33},      {9, 10},  {99, 100},
                          {455, 456}, {-1, 0},   {-34, -33},    {0, 1},   {32767, -32768},
                          {-32768, -32767}};
  for (const auto& k : cases) {
    EXPECT_EQ(end_marker_number(static_cast<int16_t>(k[0])), k[1]) << k[0];
  }
}

}  // namespace
