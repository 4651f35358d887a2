// Code page 437, the default code page of the database and the bulletins:
// the functions of code_page.h for that page.
#ifndef QRVN_CP437_H
#define QRVN_CP437_H

#include <cstddef>
#include <string>

#include "code_page.h"

int cp437_to_unicode(unsigned char c);
int cp437_glyph_to_unicode(unsigned char c);
int unicode_to_cp437(int u);
int cp437_to_source_unicode(unsigned char c);
std::string cp437_to_utf8(const std::string& bytes);
std::string cp437_to_source_utf8(const std::string& bytes);
// Appends the `size` bytes at `bytes` as cp437_to_source_utf8 writes them.
void append_source_utf8(std::string& out, const char* bytes, size_t size);

#endif
