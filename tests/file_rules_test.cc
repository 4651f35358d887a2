#include "file_rules.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

TEST(FileRulesTest, LinksAreFollowedWhereTheProtectedSymlinksRuleAllows) {
  struct Case {
    LinkFacts facts;
    bool followed;
  };
  const uid_t root = 0, user = 1000, other = 1001;
  const Case cases[] = {
      {{other, root, 01777, root}, false},  // another user's link in /tmp
      {{other, root, 01777, user}, false},
      {{root, root, 01777, root}, true},    // the caller's own
      {{user, user, 01777, root}, true},    // the directory owner's
      {{other, root, 01773, root}, false},  // sticky and writable by others, not readable
      {{other, root, 0777, root}, true},    // not sticky
      {{other, root, 01775, root}, true},   // not world-writable
      {{other, root, 0755, root}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.facts.link_owner << " " << std::oct << k.facts.dir_mode);
    EXPECT_EQ(may_follow_link(k.facts), k.followed);
  }
}

TEST(FileRulesTest, TemporaryNamesCarryTheRandomBytesAndAreRecognisedExactly) {
  const unsigned char random[kTemporaryRandomBytes] = {0x00, 0x1f, 0xa0, 0xff, 0x12, 0x34, 0x56, 0x78};
  char name[64];
  ASSERT_TRUE(temporary_name("out.asc", random, name, sizeof name));
  EXPECT_STREQ(name, ".out.asc.qrvn-001fa0ff12345678");
  EXPECT_FALSE(temporary_name("out.asc", random, name, 30));  // does not fit
  struct Case {
    const char* entry;
    bool recognised;
  };
  const Case cases[] = {
      {".out.asc.qrvn-001fa0ff12345678", true},
      {".out.asc.qrvn-001FA0FF12345678", false},   // upper case is never made
      {".out.asc.qrvn-001fa0ff1234567", false},    // one digit short
      {".out.asc.qrvn-001fa0ff123456789", false},  // one too many
      {".out.asc.qrvn-001fa0ff1234567g", false},
      {".out.ascx.qrvn-001fa0ff12345678", false},  // another target's
      {".out.as.qrvn-001fa0ff12345678", false},
      {"out.asc.qrvn-001fa0ff12345678", false},
      {".out.asc.qrvn-1234-0", false},
      {".out.asc", false},
  };
  for (const Case& k : cases) EXPECT_EQ(is_temporary_of(k.entry, "out.asc"), k.recognised) << k.entry;
}

}  // namespace
