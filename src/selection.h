// Which part a run shows: fixed on the command line, drawn at random from
// the volumes in play, or taken in sequence from the counter day, in the
// parts' own order or (-shuffle) in a shuffled one.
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

// Which volumes the head record's flags put in play, by volume: a flag
// holding 1 is in play, 0 out of play. False when a flag holds neither 0
// nor 1 or none is in play: then no volume counts.
bool volumes_in_play(const HeadRecord& head, bool in_play[kVolumeCount]);

// The part a random run shows for drawn value v (0 to kGeneratorMax): the
// (v mod size)-th part of the volumes in play, taken in ascending order; 1
// when no volume is in play or a flag holds neither 0 nor 1.
int16_t random_part(const HeadRecord& head, int v);

// True when the command line fixed the part (boom), which neither the
// counter nor the draw then changes.
bool is_fixed(const RunFlags& flags);

// True when the run is sequential: no fixed part, and day != 0 or
// -shuffle given.
bool is_sequential(const HeadRecord& head, const RunFlags& flags);

// The sequential step: returns the part to show (day as stored) and
// advances day by one in 16-bit arithmetic. A positive day is then held
// inside the volumes in play (past the last, it stays on its last part; in
// a volume out of play, it moves on to the next one in play). A day of 0
// or below is raised to the first part in play only when the last volume
// is in play and the first is not. Whatever the flags, day never goes
// above kLastPart.
int16_t advance_day(HeadRecord& head);

// The shuffled walk (-shuffle). Its order has one place for every part of
// every volume, in play or not, shuffled anew for each cycle of
// kShufflePlaces places; day is a place in it, counted from 1 across the
// cycles. A run shows the part at the place day holds or, when that part
// is out of play, at the first place after it whose part is in play, and
// stores the place after the one shown. So each cycle shows every part in
// play once, and volumes changed within a cycle bring no part back in it.
// After the last place of the last cycle comes place 1 again.
constexpr int kShufflePlaces = kLastPart - kFirstPart + 1;
// As many whole cycles as positive 16-bit days can count.
constexpr int kShuffleCycles = INT16_MAX / kShufflePlaces;
constexpr int16_t kLastShufflePlace = static_cast<int16_t>(kShuffleCycles * kShufflePlaces);

// The part at place 1 to kLastShufflePlace, whatever the volumes (at place
// 1 for a place outside).
int16_t shuffled_part_at(int16_t place);

// What a shuffled run shows for the head record as it stands, and the day
// it stores. A day outside 1 to kLastShufflePlace, 0 among them, starts at
// place 1. With no volume in play (or a flag holding neither 0 nor 1) the
// run shows part 1, as a random run does, and day moves on one place.
struct ShuffledStep {
  int16_t part;
  int16_t next_day;
};
ShuffledStep shuffled_step(const HeadRecord& head);

// A sequential run's step, shuffled or not: returns the part to show and
// leaves in day what the run stores.
int16_t advance_counter(HeadRecord& head, const RunFlags& flags);

#endif
