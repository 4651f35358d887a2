// Colouring stretches of the text buffer in place, one pass over it at a
// time: a colour sequence in front of a stretch and one behind it.
//
// While a pass runs, the bytes it has not reached are kept at the end of
// the buffer, behind a gap. An insertion at the scan position then moves
// only the bytes between it and the previous insertion, not the whole tail,
// and a pass that fills the buffer costs one move of each byte instead of
// one per insertion. Byte j of the text (0 <= j < p) stands at text[j]
// before the gap and at text[j + (kTextCapacity - p)] from the gap on.
#ifndef QRVN_HIGHLIGHT_H
#define QRVN_HIGHLIGHT_H

#include <cstddef>

#include "colours.h"
#include "records.h"

// Told of each sequence a pass inserts: where it went in the text and what
// the text's length became. The fuzzers use it to take every sequence out
// again; the program passes none.
struct InsertionObserver {
  void (*inserted)(void* context, size_t at, const unsigned char* sequence, size_t p);
  void* context;
};

struct Pass {
  TextBuffer& buffer;
  size_t gap;                         // where the gap stands in the text; p when there is none
  const InsertionObserver* observer;  // told of each insertion, when not null
};

// A pass starts with the gap at the end: the buffer as it is.
inline Pass begin_pass(TextBuffer& buffer, const InsertionObserver* observer) {
  return Pass{buffer, buffer.p, observer};
}
// Closes the gap: the buffer holds the text plainly again.
void end_pass(Pass& pass);

// Byte j of the text.
inline unsigned char pass_byte(const Pass& pass, size_t j) {
  const TextBuffer& b = pass.buffer;
  return j < pass.gap ? b.text[j] : b.text[j + (kTextCapacity - b.p)];
}

// The text from j to its end, in one piece: j stands at or after the gap,
// or there is no gap (insert_highlight keeps it so for the scan).
inline const unsigned char* pass_ahead(const Pass& pass, size_t j) {
  const TextBuffer& b = pass.buffer;
  return j < pass.gap ? b.text + j : b.text + j + (kTextCapacity - b.p);
}

// Inserts open at start and close right behind the length bytes that
// followed start, and leaves the gap where the scan resumes (resume, at or
// after start). Does nothing and returns false when the two sequences do
// not both fit in the buffer.
bool insert_highlight(Pass& pass, size_t start, size_t length, const unsigned char open[kSequenceLength],
                      const unsigned char close[kSequenceLength], size_t resume);

#endif
