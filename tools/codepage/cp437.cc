/*
 * Binds the code page functions to the default page: each wrapper fetches default_code_page() and
 * forwards its arguments, so the results follow kDefaultCodePage and the mapping rules stay in one
 * place.
 */
#include "cp437.h"

int cp437_to_unicode(unsigned char c) { return page_to_unicode(default_code_page(), c); }

int cp437_glyph_to_unicode(unsigned char c) {
  return page_glyph_to_unicode(default_code_page(), c);
}

int unicode_to_cp437(int u) { return unicode_to_page(default_code_page(), u); }

int cp437_to_source_unicode(unsigned char c) {
  return page_to_source_unicode(default_code_page(), c);
}

std::string cp437_to_utf8(const std::string& bytes) {
  return page_to_utf8(default_code_page(), bytes);
}

std::string cp437_to_source_utf8(const std::string& bytes) {
  return page_to_source_utf8(default_code_page(), bytes);
}

void append_source_utf8(std::string& out, const char* bytes, size_t size) {
  append_page_source_utf8(out, default_code_page(), bytes, size);
}
