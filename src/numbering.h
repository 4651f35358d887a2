// How DATABASE.QV numbers its parts: the three volumes, the seek bands the
// search for a part starts from, the marker text of a part and the marker
// that ends it. Every other module reads these facts from here.
#ifndef QRVN_NUMBERING_H
#define QRVN_NUMBERING_H

#include <cstddef>
#include <cstdint>

#include "records.h"

// A volume: the consecutive parts first to last that one head-record flag
// puts in play (1) or out of play (0), and qrvn's options that take it out
// of play for a run.
struct Volume {
  int16_t first;
  int16_t last;
  int16_t HeadRecord::*flag;  // the head field
  const char* field;          // its name in QRVN.CFG
  const char* options[2];     // "-" and the field's name first; unused ones null
};

// The three volumes, in order. They adjoin: each one starts right after the
// one before it. Selection, the command line, QRVN.CFG's head record and
// qvdb check all read the volumes and their flags from here.
constexpr int kVolumeCount = 3;
constexpr Volume kVolumes[kVolumeCount] = {
    {1, 174, &HeadRecord::pel, "pel", {"-pel", nullptr}},
    {175, 317, &HeadRecord::xvor, "xvor", {"-xvor", "-vor"}},
    {318, 455, &HeadRecord::dkam, "dkam", {"-dkam", nullptr}},
};
// The first part of the first volume and the last part of the last.
constexpr int16_t kFirstPart = kVolumes[0].first;
constexpr int16_t kLastPart = kVolumes[kVolumeCount - 1].last;

// How many parts a volume holds.
constexpr int volume_size(const Volume& volume) { return volume.last - volume.first + 1; }

// A seek band: the search for any part from `first` on (up to the next
// band's first) starts at byte `offset` of the file, CRs counted.
struct SeekBand {
  int16_t first;
  long offset;
};

// The bands in ascending order; parts below the first band are searched
// from the start of the file.
constexpr int kSeekBandCount = 9;
constexpr SeekBand kSeekBands[kSeekBandCount] = {
    {50, 55000},   {100, 125000}, {150, 170000}, {200, 222000}, {250, 262000},
    {300, 325000}, {350, 375000}, {400, 445000}, {450, 510000}};

// Byte offset (CRs counted) where the search for a part number starts: the
// offset of the last band at or below it; 0 means no seek.
long seek_band_offset(int16_t number);

// "-32768" and its NUL: the longest decimal text of a part number.
constexpr int kPartTextSize = 7;

// The characters of a marker, and of the numbers of QRVN.CFG.
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A number as qrvn reads one, in QRVN.CFG and after a fixed part's "n":
// its digits' value kept to the low 16 bits, then negated after a '-', and
// read as signed. Taken digit by digit: unsigned arithmetic wraps exactly
// as reducing the whole number would.
constexpr uint16_t with_digit(uint16_t value, int digit) {
  return static_cast<uint16_t>(value * 10u + static_cast<unsigned>(digit - '0'));
}
constexpr int16_t signed_number(uint16_t value, bool negative) {
  return static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - value) : value);
}

// Decimal text of a part number, its marker: a leading "-" when negative,
// no leading zeros.
void part_text(int16_t number, char out[kPartTextSize]);

// The number whose marker ends the text of part number: the next one in
// 16-bit arithmetic, and 35 for 33: the text of part 33 runs on through
// the marker 34 and the whole of part 34. Kept because every database in
// use is read this way; ending part 33 at 34 would change what its
// bulletins have always shown.
int16_t end_marker_number(int16_t number);

#endif
