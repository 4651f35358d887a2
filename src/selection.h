// Which part a run shows: fixed on the command line, drawn at random from
// the volumes in play, or taken in sequence from the counter day.
#ifndef QRVN_SELECTION_H
#define QRVN_SELECTION_H

#include <cstdint>

#include "numbering.h"
#include "records.h"

constexpr int kGeneratorMax = 32767;

struct Generator {
  uint32_t state;
};

// Seeds from the low 16 bits of a clock reading in seconds, mixed so that
// neighbouring seeds start unrelated sequences.
void seed_generator(Generator& generator, long long seconds);
// A value 0 to kGeneratorMax.
int draw(Generator& generator);

// The part a random run shows for drawn value v (0 to kGeneratorMax): the
// (v mod size)-th part of the volumes in play, taken in ascending order; 1
// when no volume is in play or a flag holds neither 0 nor 1.
int16_t random_part(const HeadRecord& head, int v);

// True when the run is sequential (day != 0 and no fixed part).
bool is_sequential(const HeadRecord& head, const RunFlags& flags);

// The sequential step: returns the part to show (day as stored) and
// advances day by one in 16-bit arithmetic. A positive day is then held
// inside the volumes in play (past the last, it stays on its last part; in
// a volume out of play, it moves on to the next one in play). A day of 0
// or below is raised to the first part in play only when the last volume
// is in play and the first is not. Whatever the flags, day never goes
// above kLastPart.
int16_t advance_day(HeadRecord& head);

#endif
