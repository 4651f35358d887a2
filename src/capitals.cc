#include "capitals.h"

#include <cstring>

#include "colours.h"
#include "highlight.h"

namespace {

bool is_capital(unsigned char c) { return c >= 'A' && c <= 'Z'; }

// The first position from i on holding a capital, or p when there is none.
size_t next_capital(const Pass& pass, size_t i) {
  if (i >= pass.buffer.p) return pass.buffer.p;
  const unsigned char* t = pass_ahead(pass, i);
  size_t left = pass.buffer.p - i;
  size_t k = 0;
  while (k < left && !is_capital(t[k])) ++k;
  return i + k;
}

// Length of the capitals word starting at i: capitals, and single spaces
// that stand between two capitals. Nothing at p or beyond belongs to it.
size_t word_length(const Pass& pass, size_t i) {
  const unsigned char* t = pass_ahead(pass, i);
  size_t left = pass.buffer.p - i;
  size_t j = 1;
  while (j < left) {
    if (is_capital(t[j])) ++j;
    else if (t[j] == ' ' && j + 1 < left && is_capital(t[j + 1])) ++j;
    else break;
  }
  return j;
}

// A word is left to name highlighting when it is, whole, the name of a
// record whose case mode is above 0. The word buffer keeps the first
// kMaxWordLength characters; a longer word is longer than any name.
bool is_excluded(const Pass& pass, size_t i, size_t n, const PreparedNames& names) {
  char word[kMaxWordLength + 1];
  size_t kept = n < static_cast<size_t>(kMaxWordLength) ? n : static_cast<size_t>(kMaxWordLength);
  memcpy(word, pass_ahead(pass, i), kept);
  word[kept] = '\0';
  if (n > kept) return false;
  for (int r = 2; r < names.co; ++r) {
    if (names.case_mode[r] > 0 && strcmp(word, names.text[r]) == 0) return true;
  }
  return false;
}

}  // namespace

bool highlight_capitals(TextBuffer& buffer, const PreparedNames& names, const AnsiPalette& colours,
                        const InsertionObserver* observer) {
  if (colours.co < 2) return true;
  unsigned char colour[kSequenceLength];
  unsigned char reset[kSequenceLength];
  record_sequence(colours, 1, colour);
  record_sequence(colours, 0, reset);
  Pass pass = begin_pass(buffer, observer);
  bool fitted = true;
  size_t i = next_capital(pass, 0);
  while (i < buffer.p) {
    size_t n = word_length(pass, i);
    // The byte that ended the word cannot start one: it is skipped too.
    size_t next = i + n + 1;
    if (n >= 3 && !is_excluded(pass, i, n, names)) {
      next += 2 * kSequenceLength;
      fitted = insert_highlight(pass, i, n, colour, reset, next);
      if (!fitted) break;
    }
    i = next_capital(pass, next);
  }
  end_pass(pass);
  return fitted;
}
