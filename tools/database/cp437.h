// Code page 437, the character set of the database and the bulletins, and
// its translation to and from Unicode (UTF-8) for modern editors and
// terminals.
#ifndef QRVN_CP437_H
#define QRVN_CP437_H

#include <cstddef>
#include <string>

// Unicode code point of the CP437 byte c as text: bytes 0x00-0x7F are ASCII
// (controls stay controls: tab, line feed, ESC), 0x80-0xFF the accented
// letters, box drawing and symbols of the code page.
int cp437_to_unicode(unsigned char c);

// The picture a CP437 screen shows for c when it is drawn rather than
// obeyed: the same as cp437_to_unicode except for 0x01-0x1F and 0x7F, which
// give their glyphs (0x01 U+263A, 0x1A U+2192, 0x7F U+2302 ...). 0x00 gives
// a space.
int cp437_glyph_to_unicode(unsigned char c);

// The CP437 byte for code point u, or -1 when the code page has no form for
// it. ASCII maps to itself; the glyphs of 0x01-0x1F and 0x7F map to their
// bytes, except those whose bytes a terminal obeys rather than draws (bell,
// backspace, tab, line feed, form feed, carriage return, Ctrl-Z, ESC).
int unicode_to_cp437(int u);

// The code point that unicode_to_cp437 maps to c, so that text written
// back to a UTF-8 source builds the same bytes: the glyph of a control that
// terminals draw (0x01 U+263A, 0x15 U+00A7, 0x7F U+2302), the control
// itself for those they obey, otherwise cp437_to_unicode.
int cp437_to_source_unicode(unsigned char c);

// Appends code point u (0 to 0x10FFFF) as UTF-8.
void append_utf8(std::string& out, int u);

// Decodes the UTF-8 sequence at data[pos], moving pos past it. Returns the
// code point, or -1 for a malformed sequence (pos then moves by one byte).
int decode_utf8(const unsigned char* data, size_t size, size_t& pos);

// CP437 bytes as UTF-8 text, through cp437_to_unicode.
std::string cp437_to_utf8(const std::string& bytes);
// The same through cp437_to_source_unicode.
std::string cp437_to_source_utf8(const std::string& bytes);
// Appends the `size` bytes at `bytes` as cp437_to_source_utf8 writes them.
void append_source_utf8(std::string& out, const char* bytes, size_t size);

#endif
