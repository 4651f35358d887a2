// What --translit writes for the characters a code page lacks: the fixed
// plain forms of typographic quotes, dashes, ellipses and spaces; letters
// with diacritics as their base letters; Greek and Cyrillic romanised; ß,
// æ and œ spelled out. The rules are ICU's and the table below, never the
// operator's locale, so a source spells the same on every machine.
#ifndef QVDB_TRANSLITERATE_H
#define QVDB_TRANSLITERATE_H

#include <cstddef>
#include <string>
#include <vector>

#include "code_page.h"

// Spells `run`, characters that stand side by side in a line and that
// `page` lacks, in the page's bytes (a word is spelled as a whole, so that
// a romanisation sees its neighbours). True with `out`; false when some
// character of the run has no spelling: then `out` is unchanged and
// `failed` is the index in `run` of the first such character.
bool spell_run(const std::vector<int>& run, const CodePage& page, std::string& out, size_t& failed);

// A letter of the Greek or Cyrillic alphabets: with --translit a word of
// them is romanised whole when the page lacks some of its letters, so that
// the few a page holds (CP437's alpha, pi and sigma) do not stand in a
// word of Latin letters.
bool romanised_letter(int u);

// The spelling of code point u alone in the page's bytes, empty when it
// has none (a Chinese character, an emoji) or when the page holds it.
std::string spell_character(int u, const CodePage& page);

// A character that a file encoded twice turned into two or three (UTF-8
// read as Windows-1252 or Latin-1, "Ã©" for "é"): the number of source
// bytes from data[pos] (before `end`) that spell one such character, 0 when
// they do not. `original` is then the character meant.
size_t mojibake_length(const unsigned char* data, size_t pos, size_t end, int& original);

#endif
