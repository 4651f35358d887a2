// Colouring a stretch of the text buffer in place: one colour sequence in
// front of it and one behind it, the tail moved towards the end.
#ifndef QRVN_HIGHLIGHT_H
#define QRVN_HIGHLIGHT_H

#include <cstddef>

#include "colours.h"
#include "records.h"

// Inserts open at start and close right behind the length bytes that
// followed start. Does nothing and returns false when the two sequences do
// not both fit in the buffer.
bool insert_highlight(TextBuffer& buffer, size_t start, size_t length,
                      const unsigned char open[kSequenceLength],
                      const unsigned char close[kSequenceLength]);

// Told where each sequence went, as the buffer stands right after that
// insertion; the fuzzers use it to take every sequence out again. The
// program leaves it unset.
struct InsertionObserver {
  void (*inserted)(void* context, const TextBuffer& buffer, size_t at);
  void* context;
};
extern InsertionObserver* insertion_observer;

#endif
