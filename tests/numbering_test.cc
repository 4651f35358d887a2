/*
 * Holds the volume and seek-band tables, and the functions that work on part numbers, to fixed
 * expectations. The table tests walk neighbouring entries, so a gap, an overlap or a misordered
 * bound fails with the index of the entry. The function tests compare results at band edges and at
 * the ends of the sixteen-bit range.
 */
#include "numbering.h"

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

TEST(SeekBandTest, OffsetsByPartNumber) {
  // Both ends of a band are listed: 149 still gives 125000 and 150 already gives 170000.
  const long cases[][2] = {
      {-32768, 0},     {-1, 0},         {0, 0},          {1, 0},          {49, 0},
      {50, 55000},     {99, 55000},     {100, 125000},   {149, 125000},   {150, 170000},
      {199, 170000},   {200, 222000},   {249, 222000},   {250, 262000},   {299, 262000},
      {300, 325000},   {349, 325000},   {350, 375000},   {399, 375000},   {400, 445000},
      {449, 445000},   {450, 510000},   {455, 510000},   {999, 510000},   {32767, 510000},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(seek_band_offset(static_cast<int16_t>(k[0])), k[1]) << k[0];
  }
}

TEST(PartTextTest, DecimalTextOfEverySixteenBitNumber) {
  // The counter is an int because an int16_t could never exceed 32767 to end the loop.
  for (int n = -32768; n <= 32767; ++n) {
    char text[kPartTextSize];
    part_text(static_cast<int16_t>(n), text);
    ASSERT_EQ(std::string(text), std::to_string(n));
  }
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
