#include "selection.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

HeadRecord volumes(int pel, int xvor, int dkam, int day = 0) {
  HeadRecord head{};
  head.pel = static_cast<int16_t>(pel);
  head.xvor = static_cast<int16_t>(xvor);
  head.dkam = static_cast<int16_t>(dkam);
  head.day = static_cast<int16_t>(day);
  return head;
}

// The parts of the volumes in play, in ascending order.
std::vector<int> pool(int pel, int xvor, int dkam) {
  std::vector<int> parts;
  if (pel == 1) for (int n = 1; n <= 174; ++n) parts.push_back(n);
  if (xvor == 1) for (int n = 175; n <= 317; ++n) parts.push_back(n);
  if (dkam == 1) for (int n = 318; n <= 455; ++n) parts.push_back(n);
  return parts;
}

TEST(RandomPartTest, EveryDrawPicksItsPlaceInThePool) {
  const int combinations[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1},
                                 {0, 1, 1}, {1, 1, 0}, {1, 0, 1}};
  for (const auto& f : combinations) {
    std::vector<int> parts = pool(f[0], f[1], f[2]);
    HeadRecord head = volumes(f[0], f[1], f[2]);
    const int size = static_cast<int>(parts.size());
    SCOPED_TRACE(testing::Message() << f[0] << f[1] << f[2]);
    EXPECT_EQ(random_part(head, 0), parts.front());
    EXPECT_EQ(random_part(head, size - 1), parts.back());
    EXPECT_EQ(random_part(head, size), parts.front());
    EXPECT_EQ(random_part(head, kGeneratorMax), parts[static_cast<size_t>(kGeneratorMax % size)]);
    std::set<int> seen;
    for (int v = 0; v <= kGeneratorMax; ++v) {
      int16_t part = random_part(head, v);
      ASSERT_EQ(part, parts[static_cast<size_t>(v % size)]) << "v=" << v;
      seen.insert(part);
    }
    EXPECT_EQ(seen.size(), parts.size());
  }
}

TEST(RandomPartTest, NoCombinationGivesPartOne) {
  const int combinations[][3] = {{0, 0, 0}, {2, 0, 0}, {1, 1, 2}, {-1, 1, 1}, {0, 0, 256}, {1, 0, -1}};
  for (const auto& f : combinations) {
    for (int v : {0, 1, 200, kGeneratorMax}) {
      EXPECT_EQ(random_part(volumes(f[0], f[1], f[2]), v), 1) << f[0] << f[1] << f[2] << " v=" << v;
    }
  }
}

TEST(SequentialTest, ShowsTheCounterAndStoresItAdvancedInsideTheVolumes) {
  struct Case {
    int pel, xvor, dkam, day;
    int shown, stored;
  };
  const Case cases[] = {
      {1, 1, 1, 455, 455, 455},   {1, 1, 1, 12, 12, 13},      {1, 1, 1, -1, -1, 0},
      {1, 1, 1, 600, 600, 455},   {1, 0, 1, 174, 174, 318},   {1, 0, 1, 173, 173, 174},
      {1, 0, 1, 317, 317, 318},   {1, 0, 1, 318, 318, 319},   {1, 0, 1, 455, 455, 455},
      {1, 0, 0, 300, 300, 174},   {1, 0, 0, 174, 174, 174},   {1, 0, 0, -10, -10, -9},
      {0, 1, 0, 1, 1, 175},       {0, 1, 0, 173, 173, 175},   {0, 1, 0, 317, 317, 317},
      {0, 1, 0, 400, 400, 317},   {0, 1, 0, -1, -1, 0},       {0, 1, 0, -5, -5, -4},
      {0, 0, 1, -5, -5, 318},     {0, 0, 1, 10, 10, 318},     {0, 0, 1, 455, 455, 455},
      {0, 1, 1, 100, 100, 175},   {0, 1, 1, -3, -3, 175},     {0, 1, 1, 200, 200, 201},
      {1, 1, 0, 316, 316, 317},   {1, 1, 0, 317, 317, 317},   {1, 1, 0, 320, 320, 317},
      {2, 1, 1, 200, 200, 201},   {0, 0, 0, 500, 500, 455},   {0, 0, 0, 10, 10, 11},
      {2, 2, 2, -7, -7, -6},
      // The advance wraps in 16 bits: 32767 becomes -32768 before the tests.
      {1, 1, 1, 32767, 32767, -32768}, {0, 0, 1, 32767, 32767, 318},
      {0, 1, 1, 32767, 32767, 175},    {1, 0, 0, 32767, 32767, -32768},
      {0, 1, 0, 32767, 32767, -32768}, {1, 1, 1, -32768, -32768, -32767},
  };
  for (const Case& k : cases) {
    HeadRecord head = volumes(k.pel, k.xvor, k.dkam, k.day);
    int16_t shown = advance_day(head);
    SCOPED_TRACE(testing::Message() << k.pel << k.xvor << k.dkam << " day=" << k.day);
    EXPECT_EQ(shown, k.shown);
    EXPECT_EQ(head.day, k.stored);
    EXPECT_EQ(head.pel, k.pel);
    EXPECT_EQ(head.xvor, k.xvor);
    EXPECT_EQ(head.dkam, k.dkam);
  }
}

TEST(SequentialTest, SequentialOnlyWithACounterAndNoFixedPart) {
  struct Case {
    int day, boom;
    bool sequential;
  };
  const Case cases[] = {{0, 0, false}, {5, 0, true}, {5, 1, false}, {-1, 0, true}, {0, 1, false}};
  for (const Case& k : cases) {
    RunFlags flags;
    flags.boom = static_cast<int16_t>(k.boom);
    EXPECT_EQ(is_sequential(volumes(1, 1, 1, k.day), flags), k.sequential) << k.day << " " << k.boom;
  }
}

TEST(GeneratorTest, SeededFromTheLowSixteenBitsAndCoversTheRange) {
  Generator a, b, c;
  seed_generator(a, 0x12345678LL);
  seed_generator(b, 0x5678LL);
  seed_generator(c, 0x5679LL);
  bool differs = false;
  int low = kGeneratorMax, high = 0;
  for (int i = 0; i < (1 << 20); ++i) {
    int x = draw(a);
    ASSERT_EQ(x, draw(b));
    differs = differs || x != draw(c);
    ASSERT_GE(x, 0);
    ASSERT_LE(x, kGeneratorMax);
    low = std::min(low, x);
    high = std::max(high, x);
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, kGeneratorMax);
}

// The part a random run shows when the clock reads seconds.
int random_run(const HeadRecord& head, long long seconds) {
  Generator generator;
  seed_generator(generator, seconds);
  return random_part(head, draw(generator));
}

// Every night's part follows from the clock: the first value drawn for a
// few clock readings, and the part it gives with all volumes in play, stay
// what boards have been shown.
TEST(GeneratorTest, FirstDrawForFixedClockReadings) {
  struct Case {
    long long seconds;
    int value;
    int part;
  };
  const Case cases[] = {
      {0, 0, 1},
      {1, 8493, 304},
      {1766368800LL, 8790, 146},
      {1766368801LL, 9422, 323},
      {1766455200LL, 7278, 454},  // a day later
      {0x12345678LL, 26845, 1},   // only the low 16 bits count
  };
  for (const Case& k : cases) {
    Generator generator;
    seed_generator(generator, k.seconds);
    EXPECT_EQ(draw(generator), k.value) << k.seconds;
    EXPECT_EQ(random_run(volumes(1, 1, 1), k.seconds), k.part) << k.seconds;
  }
}

// 1,000 runs a second apart, from two points of the clock's 16-bit cycle
// (one near its wrap), spread over each pool as independent draws would: the
// chi-square statistic of the counts stays within five standard deviations
// of its mean.
TEST(GeneratorTest, RunsASecondApartCoverEachPoolEvenly) {
  const int combinations[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1},
                                 {0, 1, 1}, {1, 1, 0}, {1, 0, 1}};
  constexpr int kRuns = 1000;
  for (long long first : {1766368800LL, 0x1FC00LL}) {
    for (const auto& f : combinations) {
      std::vector<int> parts = pool(f[0], f[1], f[2]);
      HeadRecord head = volumes(f[0], f[1], f[2]);
      std::vector<int> count(456, 0);
      for (long long s = first; s < first + kRuns; ++s) ++count[static_cast<size_t>(random_run(head, s))];
      double expected = double(kRuns) / double(parts.size());
      double chi_square = 0;
      for (int part : parts) {
        double d = count[static_cast<size_t>(part)] - expected;
        chi_square += d * d / expected;
      }
      double freedom = double(parts.size() - 1);
      EXPECT_LT(chi_square, freedom + 5 * std::sqrt(2 * freedom))
          << f[0] << f[1] << f[2] << " from " << first;
    }
  }
}

// Runs a second, a few seconds, a minute, an hour or a day apart show parts
// no closer than independent draws would: with all 455 parts in play, two
// draws land within 5 of each other about 2.4% of the time (24 in 1,000).
TEST(GeneratorTest, RunsApartShowUnrelatedParts) {
  HeadRecord head = volumes(1, 1, 1);
  for (long long apart : {1LL, 2LL, 3LL, 4LL, 60LL, 3600LL, 86400LL}) {
    int close = 0;
    for (long long s = 1766368800LL; s < 1766368800LL + 1000; ++s) {
      if (std::abs(random_run(head, s + apart) - random_run(head, s)) <= 5) ++close;
    }
    EXPECT_LT(close, 50) << apart << " seconds apart";
  }
}

}  // namespace
