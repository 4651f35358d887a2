// PC text-mode colour numbers to ANSI colour codes, and the 10-byte colour
// sequence that switches colours inside the ANSI body.
#ifndef QRVN_COLOURS_H
#define QRVN_COLOURS_H

#include <cstdint>

#include "records.h"

constexpr int kSequenceLength = 10;

// A record's two colours as ANSI colour codes.
struct ColourCodes {
  int16_t fg;
  int16_t bg;
};

// The name table's colours as the ANSI bulletin writes them, record r's at
// records[r]. A value of its own: the table keeps the PC colour numbers it
// was read with, which are what a sequential run writes back.
struct AnsiPalette {
  ColourCodes records[kMaxRecords];
  int co;  // the table's record count
};

// Every record's foreground and background as its colour code; numbers
// outside the palettes stay as they are.
AnsiPalette map_colours(const NameTable& table);

// ESC [ I ; FF ; BB m for foreground code fg and background code bg.
void colour_sequence(int16_t fg, int16_t bg, unsigned char out[kSequenceLength]);

// The sequence of one record.
void record_sequence(const AnsiPalette& palette, int record, unsigned char out[kSequenceLength]);

#endif
