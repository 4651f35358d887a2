/*
 * Converts between raw offsets in a laid-out database and counts of characters, where a carriage
 * return takes up a raw byte but counts as no character. Offsets are walked or scanned from a
 * given position on each call, with no state kept. The marker helpers supply the digit counts that
 * turn a stream position back into a candidate's offset.
 */
#include "marker_offsets.h"

#include <cstring>

#include "dos_stream.h"
#include "locator.h"
#include "numbering.h"

namespace {

unsigned char byte_at(const std::string& bytes, long at) {
  return static_cast<unsigned char>(bytes[static_cast<size_t>(at)]);
}

}  // namespace

std::string marker_text(int number) {
  char text[kPartTextSize];
  part_text(static_cast<int16_t>(number), text);
  return text;
}

int marker_length(int number) { return static_cast<int>(marker_text(number).size()); }

// Carriage returns are passed without using up `count`: in "A\r\nB", two characters before offset
// 3 is offset 0. Stops at 0 when the data begins sooner.
long chars_before(const std::string& bytes, long at, int count) {
  while (count > 0 && at > 0) {
    --at;
    if (byte_at(bytes, at) != kCarriageReturn) --count;
  }
  return at;
}

// The loop has no end check, so more than `index` characters must stand at or after `from`.
long raw_offset(const std::string& bytes, long from, size_t index) {
  for (;; ++from) {
    if (byte_at(bytes, from) == kCarriageReturn) continue;
    if (index == 0) return from;
    --index;
  }
}

size_t chars_between(const std::string& bytes, long from, long to) {
  if (to <= from) return 0;
  // Starts from the raw distance and takes one off for each carriage return.
  size_t count = static_cast<size_t>(to - from);
  const char* at = bytes.data() + from;
  const char* end = bytes.data() + to;
  while (const void* cr = memchr(at, kCarriageReturn, static_cast<size_t>(end - at))) {
    --count;
    at = static_cast<const char*>(cr) + 1;
  }
  return count;
}

std::string chars_of(const std::string& bytes, long from, long to) {
  std::string out;
  if (to <= from) return out;
  out.reserve(static_cast<size_t>(to - from));
  // The runs between CRs, a run at a time.
  const char* at = bytes.data() + from;
  const char* end = bytes.data() + to;
  while (at < end) {
    const void* cr = memchr(at, kCarriageReturn, static_cast<size_t>(end - at));
    const char* run_end = cr == nullptr ? end : static_cast<const char*>(cr);
    out.append(at, run_end);
    // Steps over the carriage return; without one, the run reached `end` and the loop finishes.
    at = run_end + (cr == nullptr ? 0 : 1);
  }
  return out;
}

long candidate_before(const std::string& bytes, long stop, int number) {
  return chars_before(bytes, stop, marker_test_span(marker_length(number)));
}
