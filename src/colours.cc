#include "colours.h"

namespace {

const int16_t kForegroundCodes[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                      40, 44, 42, 46, 41, 45, 43, 47};
const int16_t kBackgroundCodes[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// The sequence has room for two digits a code. A number that has not
// exactly two (below 10, above 99, negative) is written as the last two
// digits of its magnitude, zero-padded: 5 as "05", 123 as "23", -7 as "07".
void put_two_digits(int value, unsigned char* out) {
  int magnitude = value < 0 ? -value : value;
  out[0] = static_cast<unsigned char>('0' + magnitude / 10 % 10);
  out[1] = static_cast<unsigned char>('0' + magnitude % 10);
}

}  // namespace

AnsiPalette map_colours(const NameTable& table) {
  AnsiPalette palette{};
  palette.co = table.co;
  for (int i = 0; i < table.co; ++i) {
    int16_t fg = table.namec[i][kForeground];
    int16_t bg = table.namec[i][kBackground];
    palette.records[i].fg = fg >= 0 && fg < 16 ? kForegroundCodes[fg] : fg;
    palette.records[i].bg = bg >= 0 && bg < 8 ? kBackgroundCodes[bg] : bg;
  }
  return palette;
}

void colour_sequence(int16_t fg, int16_t bg, unsigned char out[kSequenceLength]) {
  // A bright foreground goes out as intensity 1 with the normal colour.
  bool bright = fg > 39;
  out[0] = 0x1B;
  out[1] = '[';
  out[2] = bright ? '1' : '0';
  out[3] = ';';
  put_two_digits(bright ? fg - 10 : fg, out + 4);
  out[6] = ';';
  put_two_digits(bg, out + 7);
  out[9] = 'm';
}

void record_sequence(const AnsiPalette& palette, int record, unsigned char out[kSequenceLength]) {
  colour_sequence(palette.records[record].fg, palette.records[record].bg, out);
}
