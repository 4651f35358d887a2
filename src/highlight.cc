#include "highlight.h"

#include <cstring>

InsertionObserver* insertion_observer = nullptr;

namespace {

void insert_sequence(TextBuffer& buffer, size_t at, const unsigned char sequence[kSequenceLength]) {
  memmove(buffer.text + at + kSequenceLength, buffer.text + at, buffer.p - at);
  memcpy(buffer.text + at, sequence, kSequenceLength);
  buffer.p += kSequenceLength;
  if (insertion_observer != nullptr) {
    insertion_observer->inserted(insertion_observer->context, buffer, at);
  }
}

}  // namespace

bool insert_highlight(TextBuffer& buffer, size_t start, size_t length,
                      const unsigned char open[kSequenceLength],
                      const unsigned char close[kSequenceLength]) {
  if (buffer.p + 2 * kSequenceLength > kTextCapacity) return false;
  insert_sequence(buffer, start, open);
  insert_sequence(buffer, start + kSequenceLength + length, close);
  return true;
}
