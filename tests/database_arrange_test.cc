#include "database_arrange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "collection_support.h"
#include "database_builder.h"
#include "database_source.h"
#include "locate_support.h"
#include "numbering.h"
#include "records.h"

namespace {

std::vector<size_t> identity(size_t n) {
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  return order;
}

// The database holds the arranged texts as parts 1 to N, whole, and every
// other number fails in qrvn.
void expect_proven(const std::vector<std::string>& texts, const Arrangement& a,
                   const std::string& database) {
  size_t held = a.order.size();
  for (size_t n = 1; n <= held; ++n) {
    std::string expected = texts[a.order[n - 1]];
    if (n == 33 && held >= 34) expected += "34\n" + texts[a.order[33]];
    ASSERT_EQ(locate::qrvn_text(database, static_cast<int>(n)), expected) << "part " << n;
  }
  for (int n = static_cast<int>(held) + 1; n <= kLastPart; ++n) {
    std::string shown = locate::qrvn_text(database, n);
    ASSERT_TRUE(shown == "<not found>" || shown == "<no end>") << "part " << n << ": " << shown;
  }
}

TEST(ArrangeTest, TextsSafeWhereTheSourcePutsThemKeepTheirPlaces) {
  std::vector<std::string> texts(kLastPart, "\na text\n");
  texts[399] = "\nIn 1789 there were 56 boats and 0 ships.\n";  // part 400
  texts[2] = "\nRoute 0, by the 00 road.\n";                    // part 3
  texts[211] = "\nroom 212\n";                                  // part 212
  Arrangement a = arrange_texts(texts);
  EXPECT_EQ(a.order, identity(texts.size()));
  EXPECT_TRUE(a.left_out.empty());
}

TEST(ArrangeTest, AnUnsafeTextMovesToTheFirstPartWhereItIsHarmless) {
  // "3" is taken for the marker of part 3 in parts 1 and 2; as part 3 it
  // comes after that marker.
  std::vector<std::string> texts = {"\nI keep 3 cats and 3 dogs.\n", "\nTwo.\n", "\nThree.\n",
                                    "\nFour.\n"};
  Arrangement a;
  std::string database;
  BuildProblems problems;
  ASSERT_TRUE(build_arranged_database(texts, a, database, problems));
  EXPECT_EQ(a.order, (std::vector<size_t>{1, 2, 0, 3}));
  expect_proven(texts, a, database);
}

TEST(ArrangeTest, CollectionsAreProvenTheSameEveryTimeAndTheRestKeepsSourceOrder) {
  SourceOptions options;
  options.translit = true;
  options.own_line = true;
  for (int count : {20, 455, 1200}) {
    DatabaseSource source;
    BuildProblems problems;
    BuildProblems warnings;
    ASSERT_TRUE(parse_database_source(collection::source(collection::texts(count)), options, source,
                                      problems, warnings));
    std::vector<std::string> texts = part_texts(source);
    Arrangement a;
    std::string database;
    ASSERT_TRUE(build_arranged_database(texts, a, database, problems)) << count;
    expect_proven(texts, a, database);
    // The arrangement follows qrvn's search exactly: the proof finds
    // nothing to send back.
    EXPECT_EQ(a.sent_back, 0) << count;
    EXPECT_EQ(a.order.size() + a.left_out.size(), texts.size());
    EXPECT_TRUE(std::is_sorted(a.left_out.begin(), a.left_out.end()));
    for (size_t i : a.left_out) EXPECT_FALSE(a.reasons[i].empty()) << i;
    if (count > kLastPart) {
      EXPECT_EQ(a.order.size(), static_cast<size_t>(kLastPart));
      EXPECT_EQ(a.reasons[a.left_out.back()], "no room, 455 parts are full");
    }
    Arrangement again;
    std::string same;
    ASSERT_TRUE(build_arranged_database(texts, again, same, problems));
    EXPECT_EQ(again.order, a.order);
    EXPECT_EQ(same, database);
  }
}

// Texts that fit no part number, ahead of those that fit, are tried at
// every number until the tries pass their budget; from then on they are
// not tried again, and every other text still takes its place in source
// order.
TEST(ArrangeTest, TextsThatFitNowhereAreGivenUpOnceTheTriesPassTheirBudget) {
  constexpr size_t kNowhere = 500;  // tried at each number: the budget goes at about 400
  std::vector<std::string> texts(kNowhere, std::string(kTextCapacity + 1, 'w'));
  texts.resize(kNowhere + kLastPart + 3, "\na text\n");
  Arrangement a = arrange_texts(texts);
  std::vector<size_t> held(kLastPart);
  for (size_t n = 0; n < held.size(); ++n) held[n] = kNowhere + n;
  EXPECT_EQ(a.order, held);
  std::vector<size_t> left = identity(kNowhere);
  for (size_t i = kNowhere + kLastPart; i < texts.size(); ++i) left.push_back(i);
  EXPECT_EQ(a.left_out, left);
  const std::string over = "over the text capacity of " + std::to_string(kTextCapacity) + " bytes";
  for (size_t i = 0; i < kNowhere; ++i) ASSERT_EQ(a.reasons[i], over) << i;
  EXPECT_EQ(a.reasons[texts.size() - 1], "no room, 455 parts are full");
}

// A part's text may fill the text buffer to the last byte, one more does
// not fit; part 33's copy runs on through the marker 34, the line end its
// test reads and the text of part 34, and that whole copy is held to the
// same capacity. Each row: the text of part 1 (or of 33 ahead of a short
// 34), its size against the capacity, and whether it keeps its place.
TEST(ArrangeTest, TextsUpToTheCapacityKeepTheirPlacesAndOneByteMoreDoesNot) {
  const std::string short_text = "\nx\n";
  auto filled = [](size_t size) { return "\n" + std::string(size - 2, 'a') + "\n"; };
  // What part 33's copy holds besides its own text: "34\n" and part 34.
  const size_t run_on = 3 + short_text.size();
  struct Case {
    const char* name;
    size_t part;  // the part whose copy reaches the capacity
    size_t size;  // the size of that part's own text
    bool held;    // whether the texts keep their places
  };
  const Case cases[] = {
      {"part 1 at the capacity", 1, kTextCapacity, true},
      {"part 1 a byte over", 1, kTextCapacity + 1, false},
      {"part 33 with 34 at the capacity", 33, kTextCapacity - run_on, true},
      {"part 33 with 34 a byte over", 33, kTextCapacity - run_on + 1, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts(36, short_text);
    texts[c.part - 1] = filled(c.size);
    Arrangement a;
    std::string database;
    BuildProblems problems;
    ASSERT_TRUE(build_arranged_database(texts, a, database, problems)) << c.name;
    // The arrangement alone saw where the copy ends: the proof sent
    // nothing back.
    EXPECT_EQ(a.sent_back, 0) << c.name;
    expect_proven(texts, a, database);
    bool in_place = a.order.size() == texts.size() && a.order == identity(texts.size());
    EXPECT_EQ(in_place, c.held) << c.name;
    if (c.part == 1 && !c.held) {
      EXPECT_NE(std::find(a.left_out.begin(), a.left_out.end(), 0u), a.left_out.end()) << c.name;
    }
  }
}

// What the arrangement could not foresee, the proof of its layout finds:
// it sends the last texts back among those left out, in source order,
// until the rest is sound, and past a few it gives up with every problem
// counted, not only those kept.
TEST(ArrangeTest, TheProofSendsBackTheLastTextsInSourceOrderAndCountsEveryProblem) {
  // Part 4 of these ends early at the "5" of text 2.
  const std::vector<std::string> texts = {"\nOne.\n", "\nTwo.\n", "\nthe 5 winds\n", "\nThree.\n",
                                          "\nFive.\n"};
  Arrangement a;
  a.order = {0, 1, 3, 2};
  a.left_out = {4};
  a.reasons.assign(texts.size());
  a.reasons.set(4, "no room");
  std::string database;
  BuildProblems problems;
  ASSERT_TRUE(prove_arrangement(texts, a, database, problems));
  EXPECT_EQ(a.sent_back, 1);
  EXPECT_EQ(a.order, (std::vector<size_t>{0, 1, 3}));
  EXPECT_EQ(a.left_out, (std::vector<size_t>{2, 4}));
  EXPECT_FALSE(a.reasons[2].empty());
  expect_proven(texts, a, database);

  // A fault of part 1 with more problems than are kept: sending back
  // mends nothing.
  std::string twos = "\n";  // each "2" would end part 1 early
  for (size_t k = 0; k <= kKeptProblems; ++k) twos += "a 2 ";
  std::vector<std::string> many(12, "\nsound\n");
  many[0] = twos + "\n";
  Arrangement b;
  b.order = identity(many.size());
  b.reasons.assign(many.size());
  BuildProblems given_up;
  EXPECT_FALSE(prove_arrangement(many, b, database, given_up));
  EXPECT_EQ(database, "");
  EXPECT_TRUE(std::is_sorted(b.left_out.begin(), b.left_out.end()));
  EXPECT_EQ(b.order.size() + b.left_out.size(), many.size());
  // The problems of the texts it kept, every one counted.
  std::vector<std::string> kept;
  for (size_t i : b.order) kept.push_back(many[i]);
  std::string unused;
  BuildProblems expected;
  EXPECT_FALSE(build_database(kept, unused, expected));
  ASSERT_GT(expected.count, kKeptProblems);
  EXPECT_EQ(given_up.count, expected.count);
  EXPECT_EQ(given_up.first.size(), kKeptProblems);
}

}  // namespace

// Where no text left fits the next number, the arrangement says what a text
// there may not hold, and that account agrees with the arrangement itself:
// a text of one digit it allows fits that number, one of a digit or a pair
// it forbids does not.
TEST(ArrangeTest, WhereNoTextFitsItSaysWhatDigitsCannotStandThere) {
  const std::vector<std::string> news = collection::numbered_news(31);
  for (size_t greetings : {0u, 3u}) {
    std::vector<std::string> texts(collection::kGreetings.begin(),
                                   collection::kGreetings.begin() + static_cast<long>(greetings));
    texts.insert(texts.end(), news.begin(), news.end());
    Arrangement a = arrange_texts(texts);
    int part = static_cast<int>(greetings) + 1;
    ASSERT_EQ(a.stopped_at, part);
    ASSERT_EQ(a.order.size(), greetings);
    // Every text left holds one of them: that is why none fits.
    EXPECT_EQ(a.holding.size(), news.size()) << part;
    ASSERT_FALSE(a.digits_never.empty()) << part;
    ASSERT_FALSE(a.runs.empty()) << part;
    auto fits_with = [&](const std::string& digits) {
      std::vector<std::string> probed(texts.begin(), texts.begin() + static_cast<long>(greetings));
      probed.push_back("\nx " + digits + "\n");
      Arrangement b = arrange_texts(probed);
      return b.order.size() == greetings + 1;
    };
    for (int d = 0; d <= 9; ++d) {
      bool never =
          std::find(a.digits_never.begin(), a.digits_never.end(), d) != a.digits_never.end();
      EXPECT_EQ(fits_with(std::to_string(d)), !never) << "part " << part << " digit " << d;
      EXPECT_EQ(holds_unsafe_digits(a, "x " + std::to_string(d)), never);
    }
    for (int run : {a.runs.front(), a.runs.back()}) {
      EXPECT_FALSE(fits_with(std::to_string(run))) << "part " << part << " run " << run;
      EXPECT_TRUE(holds_unsafe_digits(a, "in 20" + std::to_string(run)));
    }
  }
  // At part 1, with the searches of every number below the first band
  // still open from the top of the file.
  Arrangement first = arrange_texts(news);
  EXPECT_EQ(first.digits_never, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  std::vector<int> teens;
  for (int run = 10; run <= 19; ++run) teens.push_back(run);
  EXPECT_EQ(first.runs, teens);
  // A full arrangement did not stop early.
  EXPECT_EQ(arrange_texts(std::vector<std::string>(5, "\na text\n")).stopped_at, 0);
}
