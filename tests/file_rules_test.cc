#include "file_rules.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>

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

namespace {

// A name up to the longest a directory holds has a temporary that fits
// beside it and is recognised as its own; two long names alike in their
// first 232 bytes share the form, which only the lock's proof of staleness
// tells apart.
TEST(FileRulesTest, TemporariesOfLongNamesAreCutToFit) {
  const unsigned char random[kTemporaryRandomBytes] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (size_t length : {1u, 232u, 233u, 255u}) {
    std::string name(length, 'n');
    char temporary[300];
    ASSERT_TRUE(temporary_name(name.c_str(), random, temporary, sizeof temporary)) << length;
    EXPECT_LE(strlen(temporary), 255u) << length;
    EXPECT_TRUE(is_temporary_of(temporary, name.c_str())) << length;
    EXPECT_EQ(std::string(temporary).find(name) == 1, length <= 232) << length;  // whole, or cut
  }
}

// Root trusts a root directory unless accounts other than root may change
// its entries; a sticky world-writable one is guarded by the other rules.
TEST(FileRulesTest, RootDirectoriesOthersMayWrite) {
  struct Case {
    mode_t mode;
    gid_t group;
    bool others;
  };
  const Case cases[] = {
      {0755, 0, false},  {0775, 0, false},    {0775, 100, true},  {0757, 0, true},
      {01777, 0, false}, {01777, 100, false}, {01775, 100, true}, {0700, 100, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(others_may_write(k.mode, k.group), k.others)
        << std::oct << k.mode << " " << std::dec << k.group;
  }
}

// The bytes of a default ACL as the kernel stores them: a version, then
// (tag, permission, ID) entries.
std::string acl_bytes(std::initializer_list<std::array<unsigned, 3>> entries) {
  std::string bytes = {2, 0, 0, 0};
  for (const auto& e : entries) {
    const unsigned values[] = {e[0] & 0xff, e[0] >> 8,          e[1], 0,
                               e[2] & 0xff, (e[2] >> 8) & 0xff, 0,    0};
    for (unsigned v : values) bytes += static_cast<char>(v);
  }
  return bytes;
}

// A file created in a directory with a default ACL gets 0666 limited by
// the ACL's owner, group class (the mask when there is one) and others'
// permissions, with no umask.
TEST(FileRulesTest, ModeUnderADefaultAcl) {
  const unsigned user_obj = 0x01, user = 0x02, group_obj = 0x04, mask = 0x10, other = 0x20;
  struct Case {
    std::string acl;
    bool valid;
    mode_t mode;
  };
  const Case cases[] = {
      {acl_bytes(
           {{user_obj, 6, 0}, {user, 6, 12345}, {group_obj, 4, 0}, {mask, 6, 0}, {other, 4, 0}}),
       true, 0664},
      {acl_bytes({{user_obj, 7, 0}, {group_obj, 5, 0}, {other, 0, 0}}), true, 0640},
      {acl_bytes({{user_obj, 6, 0}, {group_obj, 7, 0}, {mask, 0, 0}, {other, 2, 0}}), true, 0602},
      {acl_bytes({{user_obj, 6, 0}, {other, 4, 0}}), false, 0},  // no group entry
      {acl_bytes({{user_obj, 6, 0}, {group_obj, 4, 0}, {other, 4, 0}}).substr(0, 13), false, 0},
      {"", false, 0},
  };
  for (const Case& k : cases) {
    mode_t mode = 0;
    EXPECT_EQ(mode_under_default_acl(reinterpret_cast<const unsigned char*>(k.acl.data()),
                                     k.acl.size(), 0666, mode),
              k.valid);
    EXPECT_EQ(k.valid ? mode : 0, k.mode) << std::oct << k.mode;
  }
}

// A root directory's access ACL may let an account write it while its mode
// shows only the mask: a named user or group other than root with write,
// where the mask allows it, makes it shared.
TEST(FileRulesTest, AclsThatLetOthersWriteARootDirectory) {
  const unsigned user_obj = 0x01, user = 0x02, group_obj = 0x04, group = 0x08, mask = 0x10,
                 other = 0x20;
  struct Case {
    std::string acl;
    bool others;
  };
  const Case cases[] = {
      {acl_bytes({{user_obj, 7, 0}, {user, 7, 1234}, {group_obj, 5, 0}, {mask, 7, 0}, {other, 5, 0}}),
       true},
      {acl_bytes({{user_obj, 7, 0}, {group_obj, 5, 0}, {group, 3, 4321}, {mask, 7, 0}, {other, 5, 0}}),
       true},
      // The mask takes the write away, or the named entry has none.
      {acl_bytes({{user_obj, 7, 0}, {user, 7, 1234}, {group_obj, 5, 0}, {mask, 5, 0}, {other, 5, 0}}),
       false},
      {acl_bytes({{user_obj, 7, 0}, {user, 5, 1234}, {group_obj, 5, 0}, {mask, 7, 0}, {other, 5, 0}}),
       false},
      // Root itself named, or the plain three entries.
      {acl_bytes({{user_obj, 7, 0}, {group, 7, 0}, {group_obj, 5, 0}, {mask, 7, 0}, {other, 5, 0}}),
       false},
      {acl_bytes({{user_obj, 7, 0}, {group_obj, 7, 0}, {other, 5, 0}}), false},
      // What cannot be read is not trusted.
      {acl_bytes({{user_obj, 7, 0}, {group_obj, 5, 0}, {other, 5, 0}}).substr(0, 13), true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(acl_lets_others_write(reinterpret_cast<const unsigned char*>(k.acl.data()),
                                    k.acl.size()),
              k.others)
        << &k - cases;
  }
}

// The ACL of a mode alone names no one, and gives what the mode gives:
// read as a default ACL, it makes a file of full access that mode.
TEST(FileRulesTest, ModeAclHoldsTheModesPermissionsAndNoOne) {
  for (mode_t mode : {0000u, 0600u, 0640u, 0755u, 0467u, 0777u}) {
    unsigned char acl[kModeAclSize];
    mode_acl(mode, acl);
    EXPECT_FALSE(acl_names_anyone(acl, sizeof acl)) << std::oct << mode;
    EXPECT_FALSE(acl_lets_others_write(acl, sizeof acl)) << std::oct << mode;
    mode_t made = 0;
    ASSERT_TRUE(mode_under_default_acl(acl, sizeof acl, 0777, made)) << std::oct << mode;
    EXPECT_EQ(made, mode) << std::oct << mode;
  }
}

}  // namespace
