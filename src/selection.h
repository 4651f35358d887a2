// Which part a run shows: fixed on the command line, drawn at random from
// the volumes in play, or taken in sequence from the counter day.
#ifndef QRVN_SELECTION_H
#define QRVN_SELECTION_H

#include <cstdint>

#include "records.h"

constexpr int kGeneratorMax = 32767;
// "-32768" and its NUL: the longest decimal text of a part number.
constexpr int kPartTextSize = 7;

struct Generator {
  uint32_t state;
};

// Seeds from the low 16 bits of a clock reading in seconds, mixed so that
// neighbouring seeds start unrelated sequences.
void seed_generator(Generator& generator, long long seconds);
// A value 0 to kGeneratorMax.
int draw(Generator& generator);

// The part a random run shows for drawn value v (0 to kGeneratorMax); 1
// when no combination of volume flags holds.
int16_t random_part(const HeadRecord& head, int v);

// True when the run is sequential (day != 0 and no fixed part).
bool is_sequential(const HeadRecord& head, const RunFlags& flags);

// The sequential step: returns the part to show (day as stored) and
// advances day, held inside the volumes in play.
int16_t advance_day(HeadRecord& head);

// Decimal text of a part number: a leading "-" when negative, no leading
// zeros.
void part_text(int16_t number, char out[kPartTextSize]);

// The number whose marker ends the text of part number: the next one in
// 16-bit arithmetic, and 35 for 33.
int16_t end_marker_number(int16_t number);

#endif
