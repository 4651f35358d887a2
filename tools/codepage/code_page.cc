/*
 * Translates bytes of several DOS code pages to Unicode and UTF-8, and back. A caller picks a page
 * by number and passes it to the conversion functions, which keep no state between calls. Bytes
 * below 0x80 need only ASCII and one glyph table shared by the pages; the upper half comes from
 * the page's own table. Whole strings pass through a byte mapping into append_utf8, and the source
 * form copies runs of printable ASCII unchanged. The way back handles one character per call:
 * decode_utf8 yields a code point and unicode_to_page its byte.
 */
#include "code_page.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <cstdint>
#include <cstring>

namespace {

#include "code_page_tables.inc"

// The order here is the order known_code_pages lists. kDefaultCodePage must stay among the
// entries, because default_code_page dereferences the search result without a test.
constexpr CodePage kPages[] = {
    {437, kHigh437}, {850, kHigh850}, {852, kHigh852}, {865, kHigh865}, {866, kHigh866}};

const int kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr int kHouse = 0x2302;  // the glyph of 0x7F

// Bytes that terminals obey, so their glyphs cannot be written with them.
bool is_obeyed_control(int c) {
  // Both page_to_source_unicode and unicode_to_page ask this, so the two directions agree on which
  // controls have a written glyph. Vertical tab, 0x0B, is not in the set and is written as U+2642.
  return c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x1A ||
         c == 0x1B;
}

}  // namespace

const CodePage* find_code_page(int number) {
  for (const CodePage& page : kPages) {
    // The pointer leads into the static table, so it stays valid and the caller frees nothing.
    if (page.number == number) return &page;
  }
  return nullptr;
}

const CodePage& default_code_page() { return *find_code_page(kDefaultCodePage); }

std::string known_code_pages() {
  std::string out;
  size_t count = sizeof kPages / sizeof kPages[0];
  for (size_t k = 0; k < count; ++k) {
    // The separator goes in front of an entry, so the first has none and a single page would print
    // as a bare number.
    if (k > 0) out += k + 1 == count ? " and " : ", ";
    out += std::to_string(kPages[k].number);
  }
  return out;
}

int page_to_unicode(const CodePage& page, unsigned char c) {
  return c < 0x80 ? c : page.high[c - 0x80];
}

int page_glyph_to_unicode(const CodePage& page, unsigned char c) {
  if (c < 0x20) return kLowGlyphs[c];
  if (c == 0x7F) return kHouse;
  return page_to_unicode(page, c);
}

int page_to_source_unicode(const CodePage& page, unsigned char c) {
  // Zero is left out because its glyph is a space, which would come back as byte 0x20.
  if ((c > 0 && c < 0x20 && !is_obeyed_control(c)) || c == 0x7F) {
    return page_glyph_to_unicode(page, c);
  }
  return page_to_unicode(page, c);
}

int unicode_to_page(const CodePage& page, int u) {
  if (u >= 0 && u < 0x80) return u;
  for (int i = 0; i < 128; ++i) {
    if (page.high[i] == u) return 0x80 + i;
  }
  if (u == kHouse) return 0x7F;
  for (int i = 1; i < 32; ++i) {
    // The glyph of an obeyed control is passed over: U+25D8 belongs to backspace, so it does not
    // give 0x08.
    if (kLowGlyphs[i] == u && !is_obeyed_control(i)) return i;
  }
  return -1;
}

std::string page_to_utf8(const CodePage& page, const std::string& bytes) {
  std::string out;
  // A lower bound: a byte becomes at least one byte of UTF-8, and the string grows when some need
  // more.
  out.reserve(bytes.size());
  for (char c : bytes) append_utf8(out, page_to_unicode(page, static_cast<unsigned char>(c)));
  return out;
}

std::string page_to_source_utf8(const CodePage& page, const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_page_source_utf8(out, page, bytes.data(), bytes.size());
  return out;
}

void append_utf8(std::string& out, int u) {
  auto put = [&out](int byte) { out.push_back(static_cast<char>(byte)); };
  if (u < 0x80) {
    put(u);
  } else if (u < 0x800) {
    put(0xC0 | (u >> 6));
    put(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    put(0xE0 | (u >> 12));
    put(0x80 | ((u >> 6) & 0x3F));
    put(0x80 | (u & 0x3F));
  } else {
    put(0xF0 | (u >> 18));
    put(0x80 | ((u >> 12) & 0x3F));
    put(0x80 | ((u >> 6) & 0x3F));
    put(0x80 | (u & 0x3F));
  }
}

int decode_utf8(const unsigned char* data, size_t size, size_t& pos) {
  unsigned char lead = data[pos];
  int length = 0;
  int u = 0;
  // The smallest code point that needs this length. The bytes C0 AF decode to 0x2F, below 0x80,
  // and are refused as an overlong form.
  int minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    u = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    u = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    u = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++pos;
    return -1;
  }
  // Testing the whole length first keeps the reads in the loop below inside the buffer.
  if (pos + static_cast<size_t>(length) > size) {
    ++pos;
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    unsigned char next = data[pos + static_cast<size_t>(k)];
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    u = (u << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not text.
  if (u < minimum || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
    ++pos;
    return -1;
  }
  pos += static_cast<size_t>(length);
  return u;
}

namespace {

// The end of the run of printable ASCII (0x20 to 0x7E) that starts at
// `pos`, looked at eight bytes at a time: each of them is its own UTF-8.
size_t printable_run_end(const unsigned char* data, size_t pos, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (uint64_t word; size - pos >= sizeof word; pos += sizeof word) {
    memcpy(&word, data + pos, sizeof word);
    // A byte of 0x80 or more, below 0x20, or 0x7F (which becomes zero when
    // or-ed with 0x80 and xor-ed with 0xFF) ends the run.
    uint64_t below_space = (word - kOnes * 0x20) & ~word;
    // A byte 0x41 becomes 0x3E here, while 0x7F becomes 0; subtracting one from a zero byte then
    // sets its high bit.
    uint64_t x = (word | kHighBits) ^ ~uint64_t{0};
    uint64_t delete_byte = (x - kOnes) & ~x;
    // Only whether some high bit is set matters. A borrow can mark bytes beside the real one, so
    // the byte loop below finds the exact end, and also handles the last bytes that do not fill a
    // word.
    if (((word | below_space | delete_byte) & kHighBits) != 0) break;
  }
  while (pos < size && data[pos] >= 0x20 && data[pos] < 0x7F) ++pos;
  return pos;
}

}  // namespace

// Alternates between copying a printable run and translating the one byte that ended it. The bytes
// 'A', 0x01, 'B' give 'A', then E2 98 BA for U+263A, then 'B'. The input must not lie inside
// `out`, whose storage may move as it grows.
void append_page_source_utf8(std::string& out, const CodePage& page, const char* bytes,
                             size_t size) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t pos = 0; pos < size;) {
    size_t run_end = printable_run_end(data, pos, size);
    out.append(bytes + pos, run_end - pos);
    // Without this stop, a run that reaches the end would make the next line read past the input.
    if (run_end == size) break;
    append_utf8(out, page_to_source_unicode(page, data[run_end]));
    pos = run_end + 1;
  }
}
