#include "qvdb_config_mend.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "config.h"
#include "cp437.h"
#include "qvdb_problems.h"

namespace {

bool starts_with(const std::string& bytes, const char* prefix, size_t size) {
  return bytes.size() >= size && bytes.compare(0, size, prefix, size) == 0;
}

// How many characters of a file without a mark are looked at for NULs in
// every other byte, the way UTF-16 writes ASCII.
constexpr size_t kUtf16Sample = 32;

// The code point of the UTF-16 unit at bytes[i].
unsigned utf16_unit(const std::string& bytes, size_t i, bool big_endian) {
  unsigned first = static_cast<unsigned char>(bytes[i]);
  unsigned second = static_cast<unsigned char>(bytes[i + 1]);
  return big_endian ? first << 8 | second : second << 8 | first;
}

// UTF-16 as code page 437, with the mark dropped; each character the code
// page lacks (and an unpaired surrogate or odd last byte) as '?'.
std::string utf16_to_cp437(const std::string& bytes, bool big_endian, int& lacking,
                           std::string& first_lacking) {
  std::string out;
  size_t i = starts_with(bytes, "\xFF\xFE", 2) || starts_with(bytes, "\xFE\xFF", 2) ? 2 : 0;
  for (; i < bytes.size(); i += 2) {
    int u = -1;
    if (i + 1 < bytes.size()) {
      unsigned unit = utf16_unit(bytes, i, big_endian);
      if (unit < 0xD800 || unit > 0xDFFF) {
        u = static_cast<int>(unit);
      } else if (unit < 0xDC00 && i + 3 < bytes.size()) {
        unsigned low = utf16_unit(bytes, i + 2, big_endian);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          u = static_cast<int>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          i += 2;
        }
      }
    }
    int c = u < 0 ? -1 : unicode_to_cp437(u);
    if (c < 0) {
      if (lacking++ == 0 && u >= 0) append_utf8(first_lacking, u);
      c = '?';
    }
    out += static_cast<char>(c);
  }
  return out;
}

// The byte offset of a place (line and column from 1, columns counting
// bytes) in bytes; npos when there is no such place.
size_t offset_of(const std::string& bytes, ConfigPlace at) {
  size_t offset = 0;
  for (int line = 1; line < at.line; ++line) {
    offset = bytes.find('\n', offset);
    if (offset == std::string::npos) return offset;
    ++offset;
  }
  offset += static_cast<size_t>(at.column - 1);
  return offset <= bytes.size() ? offset : std::string::npos;
}

struct Replacement {
  ConfigPlace at;
  std::string from;
  std::string to;
  std::string what;
};

// Appended rather than added: g++ 12 at -O3 takes "'" + s + "'" for an
// overlapping copy and warns.
std::string quoted(const std::string& text) {
  std::string out = "'";
  out += shown_text(text);
  out += '\'';
  return out;
}

bool is_control(int u) { return u < 0x20 || (u >= 0x7F && u < 0xA0); }

}  // namespace

ConfigEncoding config_encoding(const std::string& bytes) {
  if (starts_with(bytes, "\xFF\xFE", 2)) return ConfigEncoding::kUtf16Le;
  if (starts_with(bytes, "\xFE\xFF", 2)) return ConfigEncoding::kUtf16Be;
  if (starts_with(bytes, reinterpret_cast<const char*>(kUtf8ByteOrderMark),
                  sizeof kUtf8ByteOrderMark)) {
    return ConfigEncoding::kUtf8Mark;
  }
  // Without a mark: text whose high bytes are NUL for half its characters
  // or more (ASCII's are), and its low bytes seldom (a few characters beyond
  // ASCII, such as U+0100 or U+DE00, have them).
  size_t pairs = std::min(bytes.size() / 2, kUtf16Sample);
  if (pairs < 2) return ConfigEncoding::kBytes;
  size_t nul_first = 0;
  size_t nul_second = 0;
  for (size_t i = 0; i < pairs; ++i) {
    nul_first += bytes[2 * i] == '\0' ? 1 : 0;
    nul_second += bytes[2 * i + 1] == '\0' ? 1 : 0;
  }
  if (2 * nul_second >= pairs && 4 * nul_first < pairs) return ConfigEncoding::kUtf16Le;
  if (2 * nul_first >= pairs && 4 * nul_second < pairs) return ConfigEncoding::kUtf16Be;
  return ConfigEncoding::kBytes;
}

std::string escaped_text(const std::string& text) {
  std::string out;
  for (char byte : text) {
    unsigned char c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string shown_text(const std::string& text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  bool plain = true;
  for (size_t pos = 0; pos < text.size() && plain;) {
    int u = decode_utf8(data, text.size(), pos);
    plain = u >= 0 && !is_control(u);
  }
  return plain ? text : escaped_text(text);
}

bool has_drive_letter(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool name_in_utf8(const std::string& name, std::string& cp437, std::string& missing) {
  cp437.clear();
  missing.clear();
  const auto* data = reinterpret_cast<const unsigned char*>(name.data());
  bool beyond_ascii = false;
  bool lacks = false;
  for (size_t pos = 0; pos < name.size();) {
    size_t at = pos;
    int u = decode_utf8(data, name.size(), pos);
    if (u < 0) return false;
    beyond_ascii = beyond_ascii || u >= 0x80;
    // A control would be a blank or a screen code to qrvn, not a letter.
    int c = unicode_to_cp437(u);
    if (c < 0x20 || c == 0x7F) c = u < 0x80 ? u : -1;
    if (c < 0 && !lacks) {
      lacks = true;
      missing = name.substr(at, pos - at);
    }
    if (c >= 0) cp437 += static_cast<char>(c);
  }
  if (lacks) cp437.clear();
  return beyond_ascii;
}

void mend_config(const std::string& bytes, ConfigMend& mend) {
  mend.bytes = bytes;
  mend.changes.clear();
  mend.left.clear();
  const ConfigPlace start{1, 1};
  ConfigEncoding encoding = config_encoding(bytes);
  if (encoding == ConfigEncoding::kUtf16Le || encoding == ConfigEncoding::kUtf16Be) {
    int lacking = 0;
    std::string first_lacking;
    mend.bytes =
        utf16_to_cp437(bytes, encoding == ConfigEncoding::kUtf16Be, lacking, first_lacking);
    mend.changes.push_back({start, "turns the file from UTF-16 into code page 437"});
    if (lacking > 0) {
      mend.left.push_back({start, counted(static_cast<size_t>(lacking), "character") +
                                      " that code page 437 lacks (the first " +
                                      (first_lacking.empty() ? std::string("not a character")
                                                             : quoted(first_lacking)) +
                                      ") written as '?'"});
    }
  } else if (encoding == ConfigEncoding::kUtf8Mark) {
    // qrvn skips one mark: a second one after it would then be skipped in
    // its place, and every field would move.
    if (config_encoding(bytes.substr(sizeof kUtf8ByteOrderMark)) == ConfigEncoding::kUtf8Mark) {
      mend.left.push_back({start, "two UTF-8 byte-order marks, one after the other"});
    } else {
      mend.bytes.erase(0, sizeof kUtf8ByteOrderMark);
      mend.changes.push_back({start, "drops the UTF-8 byte-order mark"});
    }
  }

  // The fields where qrvn's reader finds them, in the file as it now is.
  auto review = std::make_unique<ConfigReview>();
  review_config(
      mend.bytes, [](const std::string&) { return true; }, *review);
  std::vector<Replacement> replacements;
  for (int i = 0; i < kHeadFieldCount; ++i) {
    const ConfigField& field = review->head[i];
    if (kHeadFields[i].path == nullptr || !field.filled) continue;
    const std::string& path = field.token;
    std::string name = std::string(kHeadFields[i].name) + ": ";
    if (has_drive_letter(path)) {
      mend.left.push_back({field.at, name + "the DOS path " + quoted(path) +
                                         ": write the Linux path of the file the board shows"});
    } else if (path.find('\\') != std::string::npos) {
      std::string slashed = path;
      std::replace(slashed.begin(), slashed.end(), '\\', '/');
      replacements.push_back({field.at, path, slashed,
                              name + "writes the path " + quoted(path) + " as " + quoted(slashed)});
    }
  }
  for (size_t r = kFirstNameRecord; r < review->records.size(); ++r) {
    const ConfigField& field = review->records[r][kRecordName];
    std::string cp437;
    std::string missing;
    if (!name_in_utf8(field.token, cp437, missing)) continue;
    std::string label = "record " + std::to_string(r) + ": ";
    if (cp437.empty()) {
      mend.left.push_back({field.at, label + "the name " + quoted(field.token) +
                                         ", as code page 437 has no " + quoted(missing)});
      continue;
    }
    replacements.push_back(
        {field.at, field.token, cp437,
         label + "writes the name " + quoted(field.token) + " in code page 437"});
  }
  // From the last, so that the places of the others stay where they were.
  std::vector<bool> done(replacements.size(), false);
  for (size_t i = replacements.size(); i-- > 0;) {
    const Replacement& r = replacements[i];
    size_t offset = offset_of(mend.bytes, r.at);
    // A token qrvn reads across a CR is no run of bytes to replace.
    if (offset == std::string::npos || mend.bytes.compare(offset, r.from.size(), r.from) != 0) {
      continue;
    }
    mend.bytes.replace(offset, r.from.size(), r.to);
    done[i] = true;
  }
  for (size_t i = 0; i < replacements.size(); ++i) {
    const Replacement& r = replacements[i];
    if (done[i]) {
      mend.changes.push_back({r.at, r.what});
    } else {
      mend.left.push_back({r.at, "the token " + quoted(r.from) + ", which a CR divides"});
    }
  }
}
