#include "selection.h"

namespace {

// A 32-bit integer hash (xor-shift and multiply rounds, constants chosen by
// search for low bias): inputs one apart give outputs that differ in about
// half their bits.
uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

}  // namespace

void seed_generator(Generator& generator, long long seconds) {
  // The draw's linear step alone keeps neighbouring seeds in a lattice, so
  // runs a second or a day apart would show neighbouring parts: the hash
  // first turns seeds one apart into unrelated states.
  generator.state = mix(static_cast<uint32_t>(seconds) & 0xFFFFu);
}

int draw(Generator& generator) {
  generator.state = generator.state * 1103515245u + 12345u;
  return static_cast<int>((generator.state >> 16) & 0x7FFFu);
}

namespace {

// The first volume in play after volume i (-1 to search from the first);
// kVolumeCount when there is none.
int next_in_play(const bool in_play[kVolumeCount], int i) {
  for (++i; i < kVolumeCount && !in_play[i]; ++i) {
  }
  return i;
}

// A day moved into the volumes in play: see advance_day.
int16_t held_in_play(const bool in_play[kVolumeCount], int16_t day) {
  int first = next_in_play(in_play, -1);
  int last = kVolumeCount - 1;
  while (!in_play[last]) --last;
  if (day > kVolumes[last].last) return kVolumes[last].last;
  if (day <= 0) {
    // Only an edited QRVN.CFG holds such a day. Counters have always been
    // raised from it just when the last volume is in play and the first is
    // not; elsewhere it climbs by one a run (and once stored as 0 the runs
    // turn random), and an operator's counter must go on as it did.
    bool raised = first > 0 && last == kVolumeCount - 1;
    return raised ? kVolumes[first].first : day;
  }
  for (int i = 0; i < last; ++i) {
    if (!in_play[i] && day >= kVolumes[i].first && day <= kVolumes[i].last) {
      return kVolumes[next_in_play(in_play, i)].first;
    }
  }
  return day;
}

// True when part lies in a volume in play.
bool part_in_play(const bool in_play[kVolumeCount], int16_t part) {
  for (int i = 0; i < kVolumeCount; ++i) {
    if (part >= kVolumes[i].first && part <= kVolumes[i].last) return in_play[i];
  }
  return false;
}

// The order of one cycle of the shuffled walk: a Fisher-Yates shuffle of
// every part, each swap chosen by the hash of the cycle's key and the
// step, so that the order follows from the cycle's number alone and every
// cycle has its own.
struct ShuffledOrder {
  int16_t part[kShufflePlaces];
};

void shuffled_order(int cycle, ShuffledOrder& order) {
  for (int i = 0; i < kShufflePlaces; ++i) order.part[i] = static_cast<int16_t>(kFirstPart + i);
  // The golden ratio's 32-bit fraction spreads the cycles' numbers apart.
  uint32_t key = mix(0x9e3779b9u * static_cast<uint32_t>(cycle + 1));
  for (int i = kShufflePlaces - 1; i > 0; --i) {
    int j = static_cast<int>(mix(key + static_cast<uint32_t>(i)) % static_cast<uint32_t>(i + 1));
    int16_t held = order.part[i];
    order.part[i] = order.part[j];
    order.part[j] = held;
  }
}

// The cycle (from 0) and the index within it of place 1 to
// kLastShufflePlace.
int cycle_of(int16_t place) { return (place - 1) / kShufflePlaces; }
int index_of(int16_t place) { return (place - 1) % kShufflePlaces; }

// The place a day stands for: itself, or place 1 for one outside.
int16_t place_of_day(int16_t day) { return day >= 1 && day <= kLastShufflePlace ? day : 1; }

int16_t next_place(int16_t place) {
  return place >= kLastShufflePlace ? 1 : static_cast<int16_t>(place + 1);
}

}  // namespace

bool volumes_in_play(const HeadRecord& h, bool in_play[kVolumeCount]) {
  bool any = false;
  for (int i = 0; i < kVolumeCount; ++i) {
    int16_t flag = h.*kVolumes[i].flag;
    if (flag != 0 && flag != 1) return false;
    in_play[i] = flag == 1;
    any = any || in_play[i];
  }
  return any;
}

int16_t random_part(const HeadRecord& h, int v) {
  bool in_play[kVolumeCount];
  if (!volumes_in_play(h, in_play)) return kFirstPart;
  int size = 0;
  for (int i = 0; i < kVolumeCount; ++i) size += in_play[i] ? volume_size(kVolumes[i]) : 0;
  int k = v % size;
  for (int i = 0; i < kVolumeCount; ++i) {
    if (!in_play[i]) continue;
    if (k < volume_size(kVolumes[i])) return static_cast<int16_t>(kVolumes[i].first + k);
    k -= volume_size(kVolumes[i]);
  }
  return kFirstPart;  // not reached: k < size
}

bool is_fixed(const RunFlags& flags) { return flags.boom == 1; }

bool is_sequential(const HeadRecord& head, const RunFlags& flags) {
  return !is_fixed(flags) && (head.day != 0 || flags.shuffle == 1);
}

int16_t advance_day(HeadRecord& h) {
  int16_t shown = h.day;
  int16_t day = static_cast<int16_t>(static_cast<uint16_t>(h.day) + 1u);
  bool in_play[kVolumeCount];
  if (volumes_in_play(h, in_play)) day = held_in_play(in_play, day);
  if (day > kLastPart) day = kLastPart;
  h.day = day;
  return shown;
}

int16_t shuffled_part_at(int16_t place) {
  place = place_of_day(place);
  ShuffledOrder order;
  shuffled_order(cycle_of(place), order);
  return order.part[index_of(place)];
}

ShuffledStep shuffled_step(const HeadRecord& head) {
  int16_t place = place_of_day(head.day);
  bool in_play[kVolumeCount];
  if (!volumes_in_play(head, in_play)) return {kFirstPart, next_place(place)};
  ShuffledOrder order;
  shuffled_order(cycle_of(place), order);
  // Some volume is in play, so a part in play comes within the rest of
  // this cycle and the whole of the next.
  for (int step = 0; step < 2 * kShufflePlaces; ++step) {
    int16_t part = order.part[index_of(place)];
    if (part_in_play(in_play, part)) return {part, next_place(place)};
    place = next_place(place);
    if (index_of(place) == 0) shuffled_order(cycle_of(place), order);
  }
  return {kFirstPart, next_place(place)};  // not reached
}

int16_t advance_counter(HeadRecord& head, const RunFlags& flags) {
  if (flags.shuffle != 1) return advance_day(head);
  ShuffledStep step = shuffled_step(head);
  head.day = step.next_day;
  return step.part;
}
