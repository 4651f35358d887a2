// Finding a part in DATABASE.QV and copying its text out. A part's text is
// preceded by its number in decimal (its marker) and runs to the marker of
// the next part; digits inside the text are tested like any other.
#ifndef QRVN_LOCATOR_H
#define QRVN_LOCATOR_H

#include <cstdint>

#include "dos_stream.h"
#include "numbering.h"
#include "records.h"

// The database's file name, in the directory qrvn runs in.
constexpr const char* kDatabaseFileName = "DATABASE.QV";

// Result of the marker test on a candidate (a character equal to the
// marker's first character that has just been read).
struct MarkerTest {
  bool matched;
  bool end_of_data;                        // the data ended during the test
  int read_count;                          // characters read after the candidate
  unsigned char read[kPartTextSize];       // those characters, in order
};

// How many characters the test of a marker of `length` characters reads
// behind its candidate: none for one character; otherwise the rest of the
// marker and one character more, read even after a mismatch.
constexpr int marker_test_reads(int length) { return length == 1 ? 0 : length; }

// How many characters a matching test consumes behind the marker's own:
// the one read unexamined, for markers of two characters or more.
constexpr int marker_test_consumes(int length) { return marker_test_reads(length) - (length - 1); }

// Where a candidate stands relative to where its test leaves the stream:
// this many characters before it (the candidate and what the test read).
constexpr int marker_test_span(int length) { return 1 + marker_test_reads(length); }

// For a marker of length L: L == 1 matches at once; otherwise reads exactly
// L characters and matches when the first L-1 equal the marker's rest.
MarkerTest test_marker(DosReader& in, const char* marker);

// Seeks to the part's band (seek_band_offset) and scans for its marker. The
// first candidate after the start is never accepted, even when it matches,
// because the databases in use are laid out around it: their title line
// holds the digits 1-9, which a one-digit marker would match, and each
// band's offset stands just before a digit inside an earlier marker. False
// when the data ends first.
bool find_part_start(DosReader& in, int16_t number);

// Where copied characters go: text (when to_text), up to its capacity, and
// stream (when not null), which gets every character copied, each LF as CR
// LF. A run's stream is the ASCII bulletin; qvdb's a capture of the whole
// text.
struct TextSinks {
  TextBuffer* text;
  bool to_text;
  DosWriter* stream;
};

// Copies from the stream up to the part's end marker, which is consumed with
// the character behind its digits. False when the data ends first.
bool copy_part_text(DosReader& in, int16_t number, TextSinks& sinks);

#endif
