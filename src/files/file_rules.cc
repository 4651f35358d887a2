/*
 * Decides questions of permission and naming from values alone: callers pass in modes, owners,
 * names and raw ACL bytes, and nothing here opens or changes a file. The link and file rules rest
 * on one test for sticky world-writable directories. Making a temporary's name and recognising it
 * later share the same shortening, so the two agree on long names. The ACL readers check the whole
 * layout before they decode an entry.
 */
#include "file_rules.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr char kTemporaryTag[] = ".qrvn-";
constexpr const char* kHexDigits = "0123456789abcdef";

// strchr also finds the string's final NUL, so without the first test a name that ends early would
// pass and is_temporary_of would read beyond it.
bool is_hex_digit(char c) { return c != '\0' && strchr(kHexDigits, c) != nullptr; }

// The longest name a directory entry holds (NAME_MAX), and what a
// temporary's name adds to its target's: the dot, the tag and the digits.
constexpr size_t kMaxName = 255;
constexpr size_t kTemporaryExtra = 1 + (sizeof kTemporaryTag - 1) + 2 * kTemporaryRandomBytes;

// How much of a target's name its temporaries carry.
size_t kept_length(const char* name) {
  size_t length = strlen(name);
  // If the additions came to 23 bytes, names up to 232 bytes would stay whole and longer ones be
  // cut to 232.
  return length + kTemporaryExtra <= kMaxName ? length : kMaxName - kTemporaryExtra;
}

}  // namespace

bool sticky_and_world_writable(mode_t dir_mode) {
  return (dir_mode & S_ISVTX) != 0 && (dir_mode & S_IWOTH) != 0;
}

bool may_follow_link(const LinkFacts& facts) {
  if (!sticky_and_world_writable(facts.dir_mode)) return true;
  // In a 01777 directory of user 0, caller 1000 may follow links of 1000 and of 0, but not one of
  // 1001.
  return facts.link_owner == facts.caller || facts.link_owner == facts.dir_owner;
}

bool may_write_existing(const LinkFacts& facts) { return may_follow_link(facts); }

bool others_may_write(mode_t dir_mode, gid_t dir_group) {
  if (sticky_and_world_writable(dir_mode)) return false;
  // The sticky bit exempts only world-writable directories: 01775 with group 50 still counts as
  // writable by others, while 01777 has already returned false.
  if ((dir_mode & S_IWGRP) != 0 && dir_group != 0) return true;
  return (dir_mode & S_IWOTH) != 0 && (dir_mode & S_ISVTX) == 0;
}

bool temporary_name(const char* name, const unsigned char* random, char* out, size_t size) {
  char hex[2 * kTemporaryRandomBytes + 1];
  for (int i = 0; i < kTemporaryRandomBytes; ++i) {
    hex[2 * i] = kHexDigits[random[i] >> 4];
    hex[2 * i + 1] = kHexDigits[random[i] & 0x0f];
  }
  hex[2 * kTemporaryRandomBytes] = '\0';
  int n = snprintf(out, size, ".%.*s%s%s", static_cast<int>(kept_length(name)), name, kTemporaryTag,
                   hex);
  // snprintf returns the full length without the NUL, so n equal to size already means a cut name.
  return n > 0 && static_cast<size_t>(n) < size;
}

bool is_temporary_of(const char* entry, const char* name) {
  size_t name_length = kept_length(name);
  size_t tag_length = strlen(kTemporaryTag);
  if (entry[0] != '.' || strncmp(entry + 1, name, name_length) != 0) return false;
  const char* rest = entry + 1 + name_length;
  if (strncmp(rest, kTemporaryTag, tag_length) != 0) return false;
  const char* digits = rest + tag_length;
  for (int i = 0; i < 2 * kTemporaryRandomBytes; ++i) {
    if (!is_hex_digit(digits[i])) return false;
  }
  // Digits must end the entry, so a longer name that merely begins like a temporary is not taken
  // for one.
  return digits[2 * kTemporaryRandomBytes] == '\0';
}

namespace {

// An ACL as the kernel stores it: a version number, then entries of a tag,
// a permission and an ID (16, 16 and 32 bits, little-endian).
constexpr size_t kAclHeader = 4;
constexpr size_t kAclEntry = 8;
constexpr unsigned kAclVersion = 2;
constexpr unsigned kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10,
                   kOther = 0x20;
constexpr int kWrite = 02;
constexpr unsigned kNoId = 0xFFFFFFFF;  // the ID of an entry that names no one

struct AclEntry {
  unsigned tag;
  int perm;
  unsigned id;
};

unsigned u16_at(const unsigned char* acl, size_t i) {
  return static_cast<unsigned>(acl[i] | acl[i + 1] << 8);
}
unsigned u32_at(const unsigned char* acl, size_t i) {
  return u16_at(acl, i) | u16_at(acl, i + 2) << 16;
}

bool acl_is_valid(const unsigned char* acl, size_t size) {
  // The size check comes first because the subtraction would wrap below 4. Whole entries only, so
  // loops stepping by kAclEntry stay in bounds; a bare header passes.
  if (size < kAclHeader || (size - kAclHeader) % kAclEntry != 0) return false;
  return u32_at(acl, 0) == kAclVersion;
}

AclEntry acl_entry(const unsigned char* acl, size_t at) {
  return {u16_at(acl, at), static_cast<int>(u16_at(acl, at + 2) & 07), u32_at(acl, at + 4)};
}

}  // namespace

static_assert(kModeAclSize == kAclHeader + 3 * kAclEntry);

void mode_acl(mode_t mode, unsigned char (&acl)[kModeAclSize]) {
  auto put = [&](size_t at, unsigned value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      acl[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(0, kAclVersion, 4);
  // The kernel accepts entries only in this order of tags.
  const unsigned tags[3] = {kUserObj, kGroupObj, kOther};
  for (unsigned i = 0; i < 3; ++i) {
    size_t at = kAclHeader + i * kAclEntry;
    put(at, tags[i], 2);
    // Mode 0640 gives 6, 4 and 0 by shifts of 6, 3 and 0; the set-ID and sticky bits are lost.
    put(at + 2, (static_cast<unsigned>(mode) >> (3 * (2 - i))) & 07, 2);
    put(at + 4, kNoId, 4);
  }
}

bool acl_lets_others_write(const unsigned char* acl, size_t size) {
  // A malformed ACL gets the cautious answer, that others may write.
  if (!acl_is_valid(acl, size)) return true;
  int mask = 07;
  bool named_writer = false;
  for (size_t at = kAclHeader; at < size; at += kAclEntry) {
    AclEntry e = acl_entry(acl, at);
    if (e.tag == kMask) mask = e.perm;
    if ((e.tag == kUser || e.tag == kGroup) && e.id != 0 && (e.perm & kWrite) != 0)
      named_writer = true;
  }
  // The mask limits named entries and is stored after them, so it is applied once the loop ends: a
  // named user with 7 under mask 5 cannot write.
  return named_writer && (mask & kWrite) != 0;
}

bool acl_names_anyone(const unsigned char* acl, size_t size) {
  if (!acl_is_valid(acl, size)) return true;
  for (size_t at = kAclHeader; at < size; at += kAclEntry) {
    AclEntry e = acl_entry(acl, at);
    // Even an entry that grants nothing, or names ID 0, counts.
    if (e.tag == kUser || e.tag == kGroup) return true;
  }
  return false;
}

bool mode_under_default_acl(const unsigned char* acl, size_t size, mode_t requested, mode_t& mode) {
  if (!acl_is_valid(acl, size)) return false;
  // -1 marks an absent entry, since 0 is a real permission set.
  int user = -1, group = -1, mask = -1, other = -1;
  for (size_t at = kAclHeader; at < size; at += kAclEntry) {
    AclEntry e = acl_entry(acl, at);
    if (e.tag == kUserObj) user = e.perm;
    if (e.tag == kGroupObj) group = e.perm;
    if (e.tag == kMask) mask = e.perm;
    if (e.tag == kOther) other = e.perm;
  }
  if (user < 0 || group < 0 || other < 0) return false;
  // A mask takes the group's place: user 7, group 5, mask 7, other 0 make 0770, and a request of
  // 0666 gives 0660. Without the mask it would be 0640.
  int group_class = mask >= 0 ? mask : group;
  mode = requested & static_cast<mode_t>(user << 6 | group_class << 3 | other);
  return true;
}
