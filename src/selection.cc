#include "selection.h"

#include <cstdio>

void seed_generator(Generator& generator, long long seconds) {
  // The draw's linear step alone keeps neighbouring seeds in a lattice, so
  // runs a second or a day apart would show neighbouring parts. A 32-bit
  // integer hash (xor-shift and multiply rounds, constants chosen by search
  // for low bias) first turns seeds one apart into states that differ in
  // about half their bits.
  uint32_t x = static_cast<uint32_t>(seconds) & 0xFFFFu;
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  generator.state = x;
}

int draw(Generator& generator) {
  generator.state = generator.state * 1103515245u + 12345u;
  return static_cast<int>((generator.state >> 16) & 0x7FFFu);
}

namespace {

bool flags_are(const HeadRecord& h, int pel, int xvor, int dkam) {
  return h.pel == pel && h.xvor == xvor && h.dkam == dkam;
}

}  // namespace

int16_t random_part(const HeadRecord& h, int v) {
  int part = 1;
  if (flags_are(h, 1, 0, 0)) part = 1 + v % 174;
  else if (flags_are(h, 0, 1, 0)) part = 175 + v % 143;
  else if (flags_are(h, 0, 0, 1)) part = 318 + v % 138;
  else if (flags_are(h, 1, 1, 1)) part = 1 + v % 455;
  else if (flags_are(h, 0, 1, 1)) part = 175 + v % 281;
  else if (flags_are(h, 1, 1, 0)) part = 1 + v % 317;
  else if (flags_are(h, 1, 0, 1)) {
    int k = 1 + v % 312;
    part = k <= 174 ? k : k + 143;  // volumes 1 and 3 skip volume 2
  }
  return static_cast<int16_t>(part);
}

bool is_sequential(const HeadRecord& head, const RunFlags& flags) {
  return flags.boom == 0 && head.day != 0;
}

int16_t advance_day(HeadRecord& h) {
  int16_t shown = h.day;
  int16_t day = static_cast<int16_t>(static_cast<uint16_t>(h.day) + 1u);
  if (flags_are(h, 1, 0, 0)) {
    if (day > 174) day = 174;
  } else if (flags_are(h, 0, 1, 0)) {
    if (day > 317) day = 317;
    if (day > 0 && day < 175) day = 175;
  } else if (flags_are(h, 0, 0, 1)) {
    if (day < 318) day = 318;
  } else if (flags_are(h, 1, 1, 1)) {
    if (day > 455) day = 455;
  } else if (flags_are(h, 0, 1, 1)) {
    if (day < 175) day = 175;
  } else if (flags_are(h, 1, 1, 0)) {
    if (day > 317) day = 317;
  } else if (flags_are(h, 1, 0, 1)) {
    if (day > 174 && day < 318) day = 318;
  }
  if (day > 455) day = 455;
  h.day = day;
  return shown;
}

void part_text(int16_t number, char out[kPartTextSize]) {
  snprintf(out, kPartTextSize, "%d", number);
}

int16_t end_marker_number(int16_t number) {
  if (number == 33) return 35;
  return static_cast<int16_t>(static_cast<uint16_t>(number) + 1u);
}
