#include "capitals.h"

#include <cstring>

#include "colours.h"
#include "highlight.h"

namespace {

bool is_capital(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// Length of the capitals word starting at i: capitals, and single spaces
// that stand between two capitals. Nothing at p or beyond belongs to it.
size_t word_length(const TextBuffer& buffer, size_t i) {
  const unsigned char* t = buffer.text;
  size_t j = i + 1;
  while (j < buffer.p) {
    if (is_capital(t[j])) ++j;
    else if (t[j] == ' ' && j + 1 < buffer.p && is_capital(t[j + 1])) ++j;
    else break;
  }
  return j - i;
}

// A word is left to name highlighting when it is, whole, the name of a
// record whose case mode is above 0. The word buffer keeps the first
// kMaxWordLength characters; a longer word is longer than any name.
bool is_excluded(const TextBuffer& buffer, size_t i, size_t n, const NameTable& table) {
  char word[kMaxWordLength + 1];
  size_t kept = n < static_cast<size_t>(kMaxWordLength) ? n : static_cast<size_t>(kMaxWordLength);
  memcpy(word, buffer.text + i, kept);
  word[kept] = '\0';
  if (n > kept) return false;
  for (int r = 2; r < table.co; ++r) {
    if (table.namec[r][kCaseMode] > 0 && strcmp(word, table.names[r]) == 0) return true;
  }
  return false;
}

}  // namespace

bool highlight_capitals(TextBuffer& buffer, const NameTable& table) {
  if (table.co < 2) return true;
  unsigned char colour[kSequenceLength];
  unsigned char reset[kSequenceLength];
  record_sequence(table, 1, colour);
  record_sequence(table, 0, reset);
  for (size_t i = 0; i < buffer.p;) {
    if (!is_capital(buffer.text[i])) {
      ++i;
      continue;
    }
    size_t n = word_length(buffer, i);
    if (n >= 3 && !is_excluded(buffer, i, n, table)) {
      if (!insert_highlight(buffer, i, n, colour, reset)) return false;
      i += 2 * kSequenceLength;
    }
    // The byte that ended the word cannot start one: it is skipped too.
    i += n + 1;
  }
  return true;
}
