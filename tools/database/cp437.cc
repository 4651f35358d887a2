/*
 * Translates between code page 437 and Unicode or UTF-8 with its own constant tables. Going out, a
 * byte is mapped as text, as a drawn glyph or as source text, and append_utf8 encodes the result.
 * Coming back, decode_utf8 yields a code point for unicode_to_cp437, which searches the same
 * tables in reverse. The source mapping and the reverse search share one list of obeyed controls,
 * and that is what lets source text rebuild the same bytes.
 */
#include "cp437.h"

#include <cstdint>
#include <cstring>

namespace {

// An entry's position is its byte less 0x80, and both directions depend on it: 0x9B reads entry
// 0x1B, U+00A2, and U+00A2 is found there and gives 0x9B. The values must stay distinct, or the
// reverse search would return the lower byte for both.
const int kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The obeyed controls have entries too, because cp437_glyph_to_unicode draws them even though
// source text never uses their glyphs.
const int kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0x00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 0x10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr int kHouse = 0x2302;  // the glyph of 0x7F

// Bytes that terminals obey, so their glyphs cannot be written with them.
bool is_obeyed_control(int c) {
  // A change here alters both directions at once. Now 0x1A is written as itself, and its glyph
  // U+2192 has no byte.
  return c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D ||
         c == 0x1A || c == 0x1B;
}

}  // namespace

int cp437_to_unicode(unsigned char c) { return c < 0x80 ? c : kHigh[c - 0x80]; }

int cp437_glyph_to_unicode(unsigned char c) {
  if (c < 0x20) return kLowGlyphs[c];
  if (c == 0x7F) return kHouse;
  return cp437_to_unicode(c);
}

int cp437_to_source_unicode(unsigned char c) {
  // Byte 0x15 goes out as U+00A7, which the table of high bytes lacks, so unicode_to_cp437 finds
  // it among the low glyphs and returns 0x15. Byte 0 stays 0, since its glyph is a plain space.
  if ((c > 0 && c < 0x20 && !is_obeyed_control(c)) || c == 0x7F) return cp437_glyph_to_unicode(c);
  return cp437_to_unicode(c);
}

int unicode_to_cp437(int u) {
  // A negative value, such as the -1 of decode_utf8, fails this test, matches no table entry and
  // comes out as -1 again.
  if (u >= 0 && u < 0x80) return u;
  if (u == kHouse) return 0x7F;
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == u) return 0x80 + i;
  }
  for (int i = 1; i < 32; ++i) {
    if (kLowGlyphs[i] == u && !is_obeyed_control(i)) return i;
  }
  return -1;
}

void append_utf8(std::string& out, int u) {
  auto put = [&out](int byte) { out.push_back(static_cast<char>(byte)); };
  if (u < 0x80) {
    // One byte holds 7 bits, two hold 11, three 16 and four 21. U+00E9 takes two: 0xC0 | 3 and
    // 0x80 | 0x29, so C3 A9.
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
  // The caller must ensure pos < size, as this byte is read before any test. For E2 8C 82 the lead
  // gives 2, the next byte makes it 0x8C and the last 0x2302, with pos moved by 3.
  unsigned char lead = data[pos];
  int length = 0;
  int u = 0;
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
    // A stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 or more ends here.
    ++pos;
    return -1;
  }
  if (pos + static_cast<size_t>(length) > size) {
    ++pos;
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    unsigned char next = data[pos + static_cast<size_t>(k)];
    if ((next & 0xC0) != 0x80) {
      // Stepping over the lead alone lets the byte that broke the sequence be read next as a lead
      // of its own.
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

std::string cp437_to_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) append_utf8(out, cp437_to_unicode(static_cast<unsigned char>(c)));
  return out;
}

std::string cp437_to_source_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_source_utf8(out, bytes.data(), bytes.size());
  return out;
}

namespace {

// The end of the run of printable ASCII (0x20 to 0x7E) that starts at
// `pos`, looked at eight bytes at a time: each of them is its own UTF-8.
size_t printable_run_end(const unsigned char* data, size_t pos, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  // Inside this function the name hides the table kHigh: here it is the top bit of each of the
  // eight bytes.
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  for (uint64_t word; size - pos >= sizeof word; pos += sizeof word) {
    // Copying the bytes avoids an unaligned read, as pos can be any offset.
    memcpy(&word, data + pos, sizeof word);
    // A byte of 0x80 or more, below 0x20, or 0x7F (which becomes zero when
    // or-ed with 0x80 and xor-ed with 0xFF) ends the run.
    uint64_t below_space = (word - kOnes * 0x20) & ~word;
    uint64_t x = (word | kHigh) ^ ~uint64_t{0};
    uint64_t delete_byte = (x - kOnes) & ~x;
    // For 0x0A, subtracting 0x20 gives 0xEA, whose top bit survives the mask with ~0x0A, so a line
    // feed stops the loop.
    if (((word | below_space | delete_byte) & kHigh) != 0) break;
  }
  while (pos < size && data[pos] >= 0x20 && data[pos] < 0x7F) ++pos;
  return pos;
}

}  // namespace

void append_source_utf8(std::string& out, const char* bytes, size_t size) {
  const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t pos = 0; pos < size;) {
    // The run is empty when two bytes that need translating stand together; the append then adds
    // nothing.
    size_t run_end = printable_run_end(data, pos, size);
    out.append(bytes + pos, run_end - pos);
    if (run_end == size) break;
    append_utf8(out, cp437_to_source_unicode(data[run_end]));
    // Passing the translated byte makes each round advance, even after an empty run.
    pos = run_end + 1;
  }
}
