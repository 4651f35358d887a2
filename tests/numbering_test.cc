#include "numbering.h"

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

}  // namespace
