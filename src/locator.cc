#include "locator.h"

#include <cstring>

MarkerTest test_marker(DosReader& in, const char* marker) {
  MarkerTest test{};
  int length = static_cast<int>(strlen(marker));
  int reads = marker_test_reads(length);
  if (reads == 0) {
    test.matched = true;
    return test;
  }
  // Every one of the L characters is read even after a mismatch; the last
  // one is consumed without being compared.
  int equal = 1;
  for (int k = 0; k < reads; ++k) {
    int c = dos_getc(in);
    if (c == kEndOfData) {
      test.end_of_data = true;
      return test;
    }
    test.read[test.read_count++] = static_cast<unsigned char>(c);
    if (k < length - 1 && c == static_cast<unsigned char>(marker[k + 1])) ++equal;
  }
  test.matched = equal == length;
  return test;
}

bool find_part_start(DosReader& in, int16_t number) {
  long offset = seek_band_offset(number);
  if (offset > 0) dos_seek(in, offset);
  char marker[kPartTextSize];
  part_text(number, marker);
  int candidates = 0;
  for (;;) {
    // Only a candidate can start a marker; nothing before it needs a look.
    if (dos_skip_to(in, static_cast<unsigned char>(marker[0])) == kEndOfData) return false;
    MarkerTest test = test_marker(in, marker);
    if (test.end_of_data) return false;
    ++candidates;
    if (test.matched && candidates >= 2) return true;
  }
}

namespace {

void copy_char(TextSinks& sinks, unsigned char c) {
  if (sinks.to_text && sinks.text->p < kTextCapacity) sinks.text->text[sinks.text->p++] = c;
  if (sinks.stream != nullptr) dos_putc(*sinks.stream, c);
}

// A run of characters, all of them text, into both sinks.
void copy_run(TextSinks& sinks, const unsigned char* run, size_t n) {
  if (sinks.to_text) {
    size_t room = kTextCapacity - sinks.text->p;
    size_t kept = n < room ? n : room;
    memcpy(sinks.text->text + sinks.text->p, run, kept);
    sinks.text->p += kept;
  }
  if (sinks.stream != nullptr) dos_write(*sinks.stream, run, n);
}

}  // namespace

bool copy_part_text(DosReader& in, int16_t number, TextSinks& sinks) {
  char marker[kPartTextSize];
  part_text(end_marker_number(number), marker);
  for (;;) {
    // What stands before the next candidate is text: it goes to the sinks a
    // buffered run at a time.
    const unsigned char* run;
    size_t n = dos_take_run(in, static_cast<unsigned char>(marker[0]), &run);
    copy_run(sinks, run, n);
    int c = dos_getc(in);
    if (c == kEndOfData) return false;
    if (c != static_cast<unsigned char>(marker[0])) {
      copy_char(sinks, static_cast<unsigned char>(c));
      continue;
    }
    MarkerTest test = test_marker(in, marker);
    if (test.end_of_data) return false;
    if (test.matched) return true;
    copy_char(sinks, static_cast<unsigned char>(c));
    for (int k = 0; k < test.read_count; ++k) copy_char(sinks, test.read[k]);
  }
}
