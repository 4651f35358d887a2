#include "database_arrange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collection_support.h"
#include "database_builder.h"
#include "database_source.h"
#include "locate_support.h"
#include "numbering.h"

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
    Arrangement a;
    std::string database;
    ASSERT_TRUE(build_arranged_database(source.texts, a, database, problems)) << count;
    expect_proven(source.texts, a, database);
    // The arrangement follows qrvn's search exactly: the proof finds
    // nothing to send back.
    EXPECT_EQ(a.sent_back, 0) << count;
    EXPECT_EQ(a.order.size() + a.left_out.size(), source.texts.size());
    EXPECT_TRUE(std::is_sorted(a.left_out.begin(), a.left_out.end()));
    for (size_t i : a.left_out) EXPECT_FALSE(a.reasons[i].empty()) << i;
    if (count > kLastPart) {
      EXPECT_EQ(a.order.size(), static_cast<size_t>(kLastPart));
      EXPECT_EQ(a.reasons[a.left_out.back()], "no room, 455 parts are full");
    }
    Arrangement again;
    std::string same;
    ASSERT_TRUE(build_arranged_database(source.texts, again, same, problems));
    EXPECT_EQ(again.order, a.order);
    EXPECT_EQ(same, database);
  }
}

}  // namespace
