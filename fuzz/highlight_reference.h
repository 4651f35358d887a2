// Both highlighting passes in their straightforward form: each insertion
// moves the whole tail of the buffer. The program's passes keep a gap at
// the scan position instead; the highlight fuzzer checks that the two
// give the same bytes.
#ifndef QRVN_FUZZ_HIGHLIGHT_REFERENCE_H
#define QRVN_FUZZ_HIGHLIGHT_REFERENCE_H

#include <cstring>

#include "colours.h"
#include "names.h"
#include "records.h"

namespace reference {

// The tail overlaps its new place, hence memmove. Nothing here checks for room; the caller must
// have done so.
inline void insert_sequence(TextBuffer& b, size_t at, const unsigned char* sequence) {
  memmove(b.text + at + kSequenceLength, b.text + at, b.p - at);
  memcpy(b.text + at, sequence, kSequenceLength);
  b.p += kSequenceLength;
}

// Room for both sequences is checked before either goes in, so a refusal leaves the buffer as it
// was and no colour lacks its reset.
inline bool insert_highlight(TextBuffer& b, size_t start, size_t length, const unsigned char* open,
                             const unsigned char* close) {
  if (b.p + 2 * kSequenceLength > kTextCapacity) return false;
  reference::insert_sequence(b, start, open);
  reference::insert_sequence(b, start + kSequenceLength + length, close);
  return true;
}

// Records 0 and 1 are passed over as names: their sequences serve as the reset and as the colour
// for capitals. False means the buffer filled up; highlights already made stay.
inline bool highlight_names(TextBuffer& b, const PreparedNames& names, const AnsiPalette& colours) {
  unsigned char reset[kSequenceLength];
  record_sequence(colours, 0, reset);
  for (int r = 2; r < names.co; ++r) {
    if (names.case_mode[r] == 0) continue;
    const char* name = names.text[r];
    size_t length = strlen(name);
    if (length == 0) continue;
    unsigned char colour[kSequenceLength];
    record_sequence(colours, r, colour);
    for (size_t i = 0; i < b.p;) {
      const unsigned char* t = b.text;
      // Only the byte before is tested, so AB also matches at the start of ABC. The range A to z
      // takes in the punctuation between Z and a.
      bool occurs = t[i] == static_cast<unsigned char>(name[0]) &&
                    (i == 0 || t[i - 1] < 'A' || t[i - 1] > 'z') && i + length <= b.p &&
                    memcmp(t + i, name, length) == 0;
      if (!occurs) {
        ++i;
        continue;
      }
      if (!reference::insert_highlight(b, i, length, colour, reset)) return false;
      // For a one-byte name this lands just past the reset; for one of 5 bytes, 4 bytes before the
      // reset's end.
      i += 2 * kSequenceLength + 1;
    }
  }
  return true;
}

inline bool is_capital(unsigned char c) { return c >= 'A' && c <= 'Z'; }

inline bool highlight_capitals(TextBuffer& b, const PreparedNames& names,
                               const AnsiPalette& colours) {
  if (colours.co < 2) return true;
  unsigned char colour[kSequenceLength];
  unsigned char reset[kSequenceLength];
  record_sequence(colours, 1, colour);
  record_sequence(colours, 0, reset);
  for (size_t i = 0; i < b.p;) {
    if (!is_capital(b.text[i])) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    // A single space between capitals continues the run; two spaces, or a trailing one, end it.
    while (j < b.p && (is_capital(b.text[j]) || (b.text[j] == ' ' && j + 1 < b.p && is_capital(b.text[j + 1])))) {
      ++j;
    }
    size_t n = j - i;
    bool excluded = false;
    if (n <= static_cast<size_t>(kMaxWordLength)) {
      for (int r = 2; r < names.co && !excluded; ++r) {
        // Only a run equal to the whole name is left out, not one that merely contains it.
        excluded = names.case_mode[r] > 0 && strlen(names.text[r]) == n &&
                   memcmp(b.text + i, names.text[r], n) == 0;
      }
    }
    if (n >= 3 && !excluded) {
      if (!reference::insert_highlight(b, i, n, colour, reset)) return false;
      i += 2 * kSequenceLength;
    }
    // The byte that ended the run cannot start another, so it is skipped too.
    i += n + 1;
  }
  return true;
}

// As the ANSI writer runs them.
inline void highlight_text(TextBuffer& b, const PreparedNames& names, const AnsiPalette& colours) {
  if (reference::highlight_names(b, names, colours))
    reference::highlight_capitals(b, names, colours);
}

}  // namespace reference

#endif
