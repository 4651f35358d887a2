#include "marker_offsets.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "dos_stream.h"
#include "locator.h"
#include "numbering.h"

namespace {

unsigned char byte_at(const std::string& bytes, long at) {
  return static_cast<unsigned char>(bytes[static_cast<size_t>(at)]);
}

}  // namespace

namespace {

std::string written_marker(int number) {
  char text[kPartTextSize];
  part_text(static_cast<int16_t>(number), text);
  return text;
}

// The markers a database holds, written once: the arrangement asks for
// them at every try of a text.
constexpr int kTabledMarkers = 1000;

}  // namespace

std::string marker_text(int number) {
  static const std::vector<std::string> table = [] {
    std::vector<std::string> markers;
    for (int n = 0; n < kTabledMarkers; ++n) markers.push_back(written_marker(n));
    return markers;
  }();
  if (number >= 0 && number < kTabledMarkers) return table[static_cast<size_t>(number)];
  return written_marker(number);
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

size_t count_byte(const char* data, size_t size, char c) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
  uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  size_t count = 0;
  size_t i = 0;
  for (; size - i >= 8; i += 8) {
    uint64_t word;
    memcpy(&word, data + i, 8);
    // Each byte equal to c becomes zero; a zero byte is one whose high bit
    // stays clear after adding 0x7F to its low seven bits and or-ing it in.
    uint64_t x = word ^ pattern;
    uint64_t nonzero = ((x & kLow) + kLow) | x;
    uint64_t ones = (~nonzero & ~kLow) >> 7;  // one in the low bit of each equal byte
    count += static_cast<size_t>((ones * kOnes) >> 56);
  }
  for (; i < size; ++i) count += data[i] == c;
  return count;
}

size_t chars_between(const std::string& bytes, long from, long to) {
  if (to <= from) return 0;
  size_t size = static_cast<size_t>(to - from);
  return size - count_byte(bytes.data() + from, size, kCarriageReturn);
}

namespace {

// The first byte at or after `at` that is not a CR, or `end`.
const char* past_crs(const char* at, const char* end) {
  while (at < end && *at == kCarriageReturn) ++at;
  return at;
}

}  // namespace

std::string chars_of(const std::string& bytes, long from, long to) {
  std::string out;
  if (to <= from) return out;
  out.reserve(static_cast<size_t>(to - from));  // the CRs among them are few or none
  // The runs between CRs, a run at a time; a run of CRs is stepped over
  // whole, so that bytes of nothing but CRs cost no search per CR.
  const char* at = bytes.data() + from;
  const char* end = bytes.data() + to;
  while (at < end) {
    const void* cr = memchr(at, kCarriageReturn, static_cast<size_t>(end - at));
    const char* run_end = cr == nullptr ? end : static_cast<const char*>(cr);
    out.append(at, run_end);
    at = past_crs(run_end, end);
  }
  return out;
}

long candidate_before(const std::string& bytes, long stop, int number) {
  return chars_before(bytes, stop, marker_test_span(marker_length(number)));
}
