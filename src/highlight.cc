#include "highlight.h"

#include <cstring>

namespace {

// Moves the gap to position to of the text, carrying the bytes between
// its old and new place across it.
void move_gap(Pass& pass, size_t to) {
  TextBuffer& b = pass.buffer;
  size_t hole = kTextCapacity - b.p;
  if (to > pass.gap) {
    memmove(b.text + pass.gap, b.text + pass.gap + hole, to - pass.gap);
  } else {
    memmove(b.text + to + hole, b.text + to, pass.gap - to);
  }
  pass.gap = to;
}

// The sequence goes into the gap, which then starts behind it.
void insert_sequence(Pass& pass, size_t at, const unsigned char sequence[kSequenceLength]) {
  TextBuffer& b = pass.buffer;
  move_gap(pass, at);
  memcpy(b.text + at, sequence, kSequenceLength);
  pass.gap += kSequenceLength;
  b.p += kSequenceLength;
  if (pass.observer != nullptr) pass.observer->inserted(pass.observer->context, at, sequence, b.p);
}

}  // namespace

void end_pass(Pass& pass) { move_gap(pass, pass.buffer.p); }

bool insert_highlight(Pass& pass, size_t start, size_t length, const unsigned char open[kSequenceLength],
                      const unsigned char close[kSequenceLength], size_t resume) {
  if (pass.buffer.p + 2 * kSequenceLength > kTextCapacity) return false;
  insert_sequence(pass, start, open);
  insert_sequence(pass, start + kSequenceLength + length, close);
  // The scan may resume inside what was just inserted; what it reads from
  // there on must lie in one piece behind the gap.
  if (resume < pass.gap) move_gap(pass, resume);
  return true;
}
