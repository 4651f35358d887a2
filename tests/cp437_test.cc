/*
 * Checks the conversions between code page 437 bytes, Unicode code points and UTF-8. Single bytes
 * are tested in three forms (text, glyph and source), and the first and last must map back to the
 * byte they came from. Whole strings are then compared with known UTF-8 or with a result built
 * byte by byte.
 */
#include "cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437Test, EveryByteRoundTripsThroughUnicode) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int c = 0; c < 256; ++c) {
    int u = cp437_to_unicode(static_cast<unsigned char>(c));
    EXPECT_EQ(unicode_to_cp437(u), c) << c;
    if (c < 0x80) {
      EXPECT_EQ(u, c);
    }
  }
}

TEST(Cp437Test, KnownCharacters) {
  struct Case {
    unsigned char byte;
    // Text keeps a control byte as its own code, while glyph gives the picture: 0x1B stays 0x1B as
    // text but is U+2190 as a glyph.
    int text;
    int glyph;
  };
  const Case cases[] = {
      {0x01, 0x01, 0x263A}, {0x1A, 0x1A, 0x2192}, {0x1B, 0x1B, 0x2190}, {0x7F, 0x7F, 0x2302},
      {0x00, 0x00, 0x0020}, {0x82, 0x00E9, 0x00E9}, {0xC4, 0x2500, 0x2500}, {0xCD, 0x2550, 0x2550},
      {0xDB, 0x2588, 0x2588}, {0xE1, 0x00DF, 0x00DF}, {0xFF, 0x00A0, 0x00A0}, {0x41, 'A', 'A'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.byte), c.text) << int{c.byte};
    EXPECT_EQ(cp437_glyph_to_unicode(c.byte), c.glyph) << int{c.byte};
  }
}

TEST(Cp437Test, SourceFormOfEveryByteMapsBackToIt) {
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(unicode_to_cp437(cp437_to_source_unicode(static_cast<unsigned char>(c))), c) << c;
  }
  EXPECT_EQ(cp437_to_source_unicode(0x15), 0x00A7);
  EXPECT_EQ(cp437_to_source_unicode(0x1B), 0x1B);
  EXPECT_EQ(cp437_to_source_unicode(0x09), 0x09);
  EXPECT_EQ(cp437_to_source_utf8("\x01\t\x82"), "\xE2\x98\xBA\t\xC3\xA9");
}

// Runs of printable ASCII are copied whole, eight bytes at a time: every
// byte, at every place of a line that spans two words and a tail, still
// gets its own source form.
TEST(Cp437Test, SourceFormOfALineIsThatOfEachByteInTurn) {
  const std::string printable = "The harbour wall at n";  // 21 bytes: two words and a tail
  for (int c = 0; c < 256; ++c) {
    for (size_t at = 0; at < printable.size(); ++at) {
      std::string line = printable;
      line[at] = static_cast<char>(c);
      std::string expected;
      for (char b : line)
        append_utf8(expected, cp437_to_source_unicode(static_cast<unsigned char>(b)));
      // Stops at the first mismatch, since one fault could otherwise be reported for thousands of
      // byte and place pairs.
      ASSERT_EQ(cp437_to_source_utf8(line), expected) << "byte " << c << " at " << at;
    }
  }
}

TEST(Cp437Test, GlyphsOfObeyedControlsHaveNoForm) {
  EXPECT_EQ(unicode_to_cp437(0x263A), 0x01);  // smiling face
  EXPECT_EQ(unicode_to_cp437(0x00A7), 0x15);  // section sign
  EXPECT_EQ(unicode_to_cp437(0x2302), 0x7F);
  // These arrows are the glyphs of 0x1A and 0x1B, yet they must give -1, not those control bytes.
  for (int u : {0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2640, 0x266A, 0x2192, 0x2190}) {
    EXPECT_EQ(unicode_to_cp437(u), -1) << u;
  }
  for (int u : {0x20AC, 0x2014, 0x4E00, 0x1F600}) EXPECT_EQ(unicode_to_cp437(u), -1) << u;
}

TEST(Cp437Test, Utf8EncodeAndDecode) {
  // One code point for each UTF-8 length, from one byte to four.
  for (int u : {0x41, 0xE9, 0x2550, 0x1F600}) {
    std::string bytes;
    append_utf8(bytes, u);
    size_t pos = 0;
    EXPECT_EQ(decode_utf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), pos),
              u);
    EXPECT_EQ(pos, bytes.size());
  }
  // Truncated, overlong, a surrogate, a lone continuation byte.
  for (std::string bad : {"\xE2\x95", "\xC0\x80", "\xED\xA0\x80", "\x80", "\xC3("}) {
    size_t pos = 0;
    EXPECT_EQ(decode_utf8(reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), pos), -1)
        << bad;
    // A failed decode still moves one byte on, so a loop over bad input advances.
    EXPECT_EQ(pos, 1u);
  }
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\xBB caf\x82"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 caf\xC3\xA9");
}

}  // namespace
