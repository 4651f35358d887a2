#include "selection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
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

const int kCombinations[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1},
                                {0, 1, 1}, {1, 1, 0}, {1, 0, 1}};

// One shuffled run from head: the part shown, and the place it was shown
// at (the one before the day stored).
struct ShuffledRun {
  int part;
  int place;
};

ShuffledRun shuffled_run(HeadRecord& head) {
  RunFlags flags;
  flags.shuffle = 1;
  int part = advance_counter(head, flags);
  return {part, head.day == 1 ? kLastShufflePlace : head.day - 1};
}

int cycle_of(int place) { return (place - 1) / kShufflePlaces; }

// From place 1 to the wrap, every cycle of the counter's range shows the
// parts in play once each, in an order of its own, spread over the
// collection; then the walk starts again from place 1 as it began.
TEST(ShuffleTest, EachCycleOfTheWholeRangeShowsEveryPartInPlayOnce) {
  for (const auto& f : kCombinations) {
    SCOPED_TRACE(testing::Message() << f[0] << f[1] << f[2]);
    const std::vector<int> parts = pool(f[0], f[1], f[2]);
    HeadRecord head = volumes(f[0], f[1], f[2], 1);
    std::vector<std::vector<int>> cycles(kShuffleCycles);
    const ShuffledRun first = shuffled_run(head);
    ShuffledRun run = first;
    int last_place = 0;
    for (int runs = 0; run.place > last_place; ++runs) {
      ASSERT_LE(runs, kLastShufflePlace) << "the walk never wraps";
      cycles[static_cast<size_t>(cycle_of(run.place))].push_back(run.part);
      last_place = run.place;
      run = shuffled_run(head);
    }
    // The run after the last place of the range: the walk again as it began.
    EXPECT_EQ(run.place, first.place);
    EXPECT_EQ(run.part, first.part);
    int close = 0;
    int pairs = 0;
    for (size_t c = 0; c < cycles.size(); ++c) {
      std::vector<int> sorted = cycles[c];
      std::sort(sorted.begin(), sorted.end());
      ASSERT_EQ(sorted, parts) << "cycle " << c;
      if (c > 0) {
        EXPECT_NE(cycles[c], cycles[c - 1]) << "cycle " << c << " repeats the order";
      }
      for (size_t i = 1; i < cycles[c].size(); ++i, ++pairs) {
        close += std::abs(cycles[c][i] - cycles[c][i - 1]) <= 5 ? 1 : 0;
      }
    }
    // Parts next to each other in the collection follow each other about
    // as often as drawn at random, 10 pairs in the pool's size: under twice
    // that (the parts in order would give nearly every pair).
    EXPECT_LT(close * static_cast<int>(parts.size()), 2 * 10 * pairs) << close << " of " << pairs;
  }
}

// Volumes taken out of play or put back within a cycle, as -pel, -xvor
// and -dkam store them or an edit does: every run shows a part in play,
// no part comes twice within a cycle across the changes, and the first
// whole cycle after them shows every part in play once.
TEST(ShuffleTest, AChangeOfVolumesKeepsTheRule) {
  struct Change {
    int pel, xvor, dkam;
    int runs;
  };
  const Change changes[] = {{1, 1, 1, 40}, {1, 0, 1, 30}, {0, 0, 1, 20},
                            {0, 1, 1, 60}, {1, 1, 0, 25}, {1, 0, 0, 10}};
  for (int start : {1, 5 * kShufflePlaces + 200, kLastShufflePlace - 100}) {
    SCOPED_TRACE(testing::Message() << "from place " << start);
    HeadRecord head = volumes(1, 1, 1, start);
    std::set<int> this_cycle;
    int cycle = -1;
    auto run_once = [&](const std::vector<int>& parts) {
      ShuffledRun run = shuffled_run(head);
      if (cycle_of(run.place) != cycle) this_cycle.clear();
      cycle = cycle_of(run.place);
      EXPECT_TRUE(std::binary_search(parts.begin(), parts.end(), run.part)) << run.part;
      EXPECT_TRUE(this_cycle.insert(run.part).second) << run.part << " again in cycle " << cycle;
      return run;
    };
    for (const Change& change : changes) {
      head.pel = static_cast<int16_t>(change.pel);
      head.xvor = static_cast<int16_t>(change.xvor);
      head.dkam = static_cast<int16_t>(change.dkam);
      const std::vector<int> parts = pool(change.pel, change.xvor, change.dkam);
      for (int i = 0; i < change.runs; ++i) run_once(parts);
    }
    // On with the last volumes to the end of the cycle, then through one
    // whole cycle.
    const Change& last = changes[std::size(changes) - 1];
    const std::vector<int> parts = pool(last.pel, last.xvor, last.dkam);
    const int changed_in = cycle;
    int part = 0;
    while (cycle == changed_in) part = run_once(parts).part;
    const int whole = cycle;
    std::vector<int> shown;
    while (cycle == whole) {
      shown.push_back(part);
      part = run_once(parts).part;
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, parts);
  }
}

// A day outside the places starts the walk at place 1; a run shows the
// part at its place, or the next in play after it; and with no volume in
// play it shows part 1 and moves on one place, wrapping as the walk does.
TEST(ShuffleTest, WhereTheCounterStandsAndWhatARunShows) {
  const ShuffledStep from_one = shuffled_step(volumes(1, 1, 1, 1));
  for (int day : {0, -1, -32768, kLastShufflePlace + 1, 32767}) {
    ShuffledStep step = shuffled_step(volumes(1, 1, 1, day));
    EXPECT_EQ(step.part, from_one.part) << day;
    EXPECT_EQ(step.next_day, from_one.next_day) << day;
    EXPECT_EQ(shuffled_part_at(static_cast<int16_t>(day)), from_one.part) << day;
  }
  for (int day : {1, 2, kShufflePlaces, kShufflePlaces + 1, 1000, int{kLastShufflePlace}}) {
    ShuffledStep step = shuffled_step(volumes(1, 1, 1, day));
    EXPECT_EQ(step.part, shuffled_part_at(static_cast<int16_t>(day))) << day;
    EXPECT_EQ(step.next_day, day == kLastShufflePlace ? 1 : day + 1) << day;
  }
  // Only volume 3 in play, from each place of a cycle: the part of the
  // first place at or after it that holds one of volume 3.
  for (int day = 1; day <= kShufflePlaces; ++day) {
    int place = day;
    while (shuffled_part_at(static_cast<int16_t>(place)) < kVolumes[2].first) ++place;
    ShuffledStep step = shuffled_step(volumes(0, 0, 1, day));
    ASSERT_EQ(step.part, shuffled_part_at(static_cast<int16_t>(place))) << day;
    ASSERT_EQ(step.next_day, place + 1) << day;
  }
  struct Case {
    int pel, xvor, dkam, day, next_day;
  };
  const Case none[] = {{0, 0, 0, 7, 8},
                       {2, 1, 1, 0, 2},
                       {1, 1, -1, kLastShufflePlace, 1},
                       {0, 0, 0, kLastShufflePlace + 3, 2}};
  for (const Case& k : none) {
    ShuffledStep step = shuffled_step(volumes(k.pel, k.xvor, k.dkam, k.day));
    EXPECT_EQ(step.part, 1) << k.pel << k.xvor << k.dkam << " day=" << k.day;
    EXPECT_EQ(step.next_day, k.next_day) << k.pel << k.xvor << k.dkam << " day=" << k.day;
  }
}

// Without -shuffle the counter is the plain sequential one; with it the
// run is sequential whatever day holds, a fixed part still winning.
TEST(ShuffleTest, OnlyWithTheOptionAndNoFixedPart) {
  for (const auto& f : kCombinations) {
    for (int day : {-32768, -1, 1, 174, 317, 455, 600, 32767}) {
      HeadRecord plain = volumes(f[0], f[1], f[2], day);
      HeadRecord counted = plain;
      RunFlags flags;
      EXPECT_EQ(advance_counter(counted, flags), advance_day(plain));
      EXPECT_EQ(counted.day, plain.day);
    }
  }
  struct Case {
    int day, boom;
    bool sequential;
  };
  for (const Case& k : {Case{0, 0, true}, Case{9, 0, true}, Case{0, 1, false}, Case{9, 1, false}}) {
    RunFlags flags;
    flags.shuffle = 1;
    flags.boom = static_cast<int16_t>(k.boom);
    EXPECT_EQ(is_sequential(volumes(1, 1, 1, k.day), flags), k.sequential)
        << k.day << " " << k.boom;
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
