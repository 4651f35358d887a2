// PC text-mode colour numbers to ANSI colour codes, and the 10-byte colour
// sequence that switches colours inside the ANSI body.
#ifndef QRVN_COLOURS_H
#define QRVN_COLOURS_H

#include <cstdint>

#include "records.h"

constexpr int kSequenceLength = 10;

// Replaces every record's foreground and background by its colour code;
// numbers outside the palettes stay as they are.
void map_colours(NameTable& table);

// ESC [ I ; FF ; BB m for foreground code fg and background code bg.
void colour_sequence(int16_t fg, int16_t bg, unsigned char out[kSequenceLength]);

// The sequence of one record of the table.
void record_sequence(const NameTable& table, int record, unsigned char out[kSequenceLength]);

#endif
