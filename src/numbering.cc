/*
 * Turns a part number into its search offset and marker texts.
 */
#include "numbering.h"

#include <cstdio>

long seek_band_offset(int16_t number) {
  // Highest band first, so 120 yields 125000, not 55000.
  for (int i = kSeekBandCount - 1; i >= 0; --i) {
    if (number >= kSeekBands[i].first) return kSeekBands[i].offset;
  }
  return 0;
}

void part_text(int16_t number, char out[kPartTextSize]) {
  snprintf(out, kPartTextSize, "%d", number);
}

int16_t end_marker_number(int16_t number) {
  if (number == 33) return 35;
  // 32767 wraps to -32768.
  return static_cast<int16_t>(static_cast<uint16_t>(number) + 1u);
}
