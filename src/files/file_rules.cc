#include "file_rules.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr const char* kTemporaryTag = ".qrvn-";
constexpr const char* kHexDigits = "0123456789abcdef";

bool is_hex_digit(char c) { return c != '\0' && strchr(kHexDigits, c) != nullptr; }

}  // namespace

bool may_follow_link(const LinkFacts& facts) {
  bool sticky_and_world_writable = (facts.dir_mode & S_ISVTX) != 0 && (facts.dir_mode & S_IWOTH) != 0;
  if (!sticky_and_world_writable) return true;
  return facts.link_owner == facts.caller || facts.link_owner == facts.dir_owner;
}

bool temporary_name(const char* name, const unsigned char* random, char* out, size_t size) {
  char hex[2 * kTemporaryRandomBytes + 1];
  for (int i = 0; i < kTemporaryRandomBytes; ++i) {
    hex[2 * i] = kHexDigits[random[i] >> 4];
    hex[2 * i + 1] = kHexDigits[random[i] & 0x0f];
  }
  hex[2 * kTemporaryRandomBytes] = '\0';
  int n = snprintf(out, size, ".%s%s%s", name, kTemporaryTag, hex);
  return n > 0 && static_cast<size_t>(n) < size;
}

bool is_temporary_of(const char* entry, const char* name) {
  size_t name_length = strlen(name);
  size_t tag_length = strlen(kTemporaryTag);
  if (entry[0] != '.' || strncmp(entry + 1, name, name_length) != 0) return false;
  const char* rest = entry + 1 + name_length;
  if (strncmp(rest, kTemporaryTag, tag_length) != 0) return false;
  const char* digits = rest + tag_length;
  for (int i = 0; i < 2 * kTemporaryRandomBytes; ++i) {
    if (!is_hex_digit(digits[i])) return false;
  }
  return digits[2 * kTemporaryRandomBytes] == '\0';
}
