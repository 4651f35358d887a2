// The DOS code pages a board's callers see: the bytes of the database and
// the bulletins, and their translation to and from Unicode. Build, the
// screen and the web page all read the same tables.
#ifndef QRVN_CODE_PAGE_H
#define QRVN_CODE_PAGE_H

#include <cstddef>
#include <string>

// One code page: bytes 0x00-0x7F are ASCII, `high` gives the code point of
// each byte 0x80-0xFF. The glyphs of 0x01-0x1F and 0x7F are the same in
// every DOS code page (they are in the card's font, not the page).
struct CodePage {
  int number;
  const int* high;
};

// The code page of the database and bulletins unless the operator names
// another.
constexpr int kDefaultCodePage = 437;

// The page of that number, or nullptr when qvdb does not know it.
const CodePage* find_code_page(int number);
const CodePage& default_code_page();
// The numbers known, for a usage line: "437, 850, 852, 865 and 866".
std::string known_code_pages();

// Code point of byte c as text (controls stay controls).
int page_to_unicode(const CodePage& page, unsigned char c);
// The picture a screen shows for c when it is drawn rather than obeyed:
// 0x01-0x1F and 0x7F give their glyphs, 0x00 a space.
int page_glyph_to_unicode(const CodePage& page, unsigned char c);
// The byte for code point u, or -1 when the page has no form for it.
// ASCII maps to itself; the glyphs of 0x01-0x1F and 0x7F map to their
// bytes, except those whose bytes a terminal obeys rather than draws (bell,
// backspace, tab, line feed, form feed, carriage return, Ctrl-Z, ESC).
int unicode_to_page(const CodePage& page, int u);
// The code point that unicode_to_page maps back to c, so that text written
// to a UTF-8 source builds the same bytes.
int page_to_source_unicode(const CodePage& page, unsigned char c);

// Bytes of the page as UTF-8 text, through page_to_unicode, or through
// page_to_source_unicode.
std::string page_to_utf8(const CodePage& page, const std::string& bytes);
std::string page_to_source_utf8(const CodePage& page, const std::string& bytes);
// Appends the `size` bytes at `bytes` as page_to_source_utf8 writes them.
void append_page_source_utf8(std::string& out, const CodePage& page, const char* bytes,
                             size_t size);

// Appends code point u (0 to 0x10FFFF) as UTF-8.
void append_utf8(std::string& out, int u);

// Decodes the UTF-8 sequence at data[pos], moving pos past it. Returns the
// code point, or -1 for a malformed sequence (pos then moves by one byte).
int decode_utf8(const unsigned char* data, size_t size, size_t& pos);

#endif
