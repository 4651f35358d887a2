// What must hold for the survey of a whole database in a few passes: for
// every part number it finds what qrvn's own locator finds, run once per
// part. Used by scan_fuzz and by the tests.
#ifndef QRVN_FUZZ_SCAN_PROPERTIES_H
#define QRVN_FUZZ_SCAN_PROPERTIES_H

#include <cstdint>
#include <memory>
#include <string>

#include "database_scan.h"
#include "dos_stream.h"
#include "locator.h"
#include "marker_offsets.h"
#include "numbering.h"

namespace fuzz {

// Compares scan_parts with the locator for parts 1 to `last` of a
// database; an empty string when every part agrees, else the first that
// does not and how.
inline std::string compare_scan(const std::string& bytes, int last = kLastPart) {
  std::vector<PartPlace> places = scan_parts(bytes, last);
  auto reader = std::make_unique<DosReader>();
  auto writer = std::make_unique<DosWriter>();
  for (int n = 1; n <= last; ++n) {
    const PartPlace& place = places[static_cast<size_t>(n)];
    std::string what = "part " + std::to_string(n) + ": ";
    dos_reader_open_memory(*reader, bytes.data(), bytes.size());
    bool found = find_part_start(*reader, static_cast<int16_t>(n));
    if (found != place.found)
      return what + (found ? "found by the locator only" : "found by the scan only");
    if (!found) continue;
    long start = dos_tell(*reader);
    if (start != place.start) {
      return what + "starts at " + std::to_string(start) + ", scan " + std::to_string(place.start);
    }
    if (candidate_before(bytes, start, n) != place.marker_at) return what + "marker at differs";
    std::string copied;
    dos_writer_open_memory(*writer, &copied);
    TextSinks sinks{nullptr, false, writer.get()};
    bool ended = copy_part_text(*reader, static_cast<int16_t>(n), sinks);
    dos_flush(*writer);
    if (ended != place.ended)
      return what + (ended ? "ended by the locator only" : "ended by the scan only");
    if (ended && dos_tell(*reader) != place.stop) {
      return what + "stops at " + std::to_string(dos_tell(*reader)) + ", scan " +
             std::to_string(place.stop);
    }
    // The stream sink turned LF into CR LF; the text read holds no CR.
    std::string text;
    text.reserve(copied.size());
    for (char c : copied) {
      if (c != '\r') text += c;
    }
    if (text != chars_of(bytes, place.start, place.text_end)) {
      return what + "text of " + std::to_string(text.size()) + " characters, scan " +
             std::to_string(chars_between(bytes, place.start, place.text_end));
    }
  }
  return "";
}

// The fuzz input: the first byte picks the seek band (of the ten offsets,
// 0 included) around whose offset the rest lands and whether CRs or
// letters fill the way there; the second moves the landing by up to 128
// characters either side. The first half of the rest stands at the start
// of the file, the other half from near the offset on.
inline std::string scan_input(const uint8_t* data, size_t size) {
  if (size < 2) return std::string(reinterpret_cast<const char*>(data), size);
  int band = data[0] % (kSeekBandCount + 1);
  long offset = band == 0 ? 0 : kSeekBands[band - 1].offset;
  // CRs, never read, cost the locator a character at a time: one input in
  // four takes them.
  char fill = (data[0] / 16) % 4 == 0 ? '\r' : 'x';
  std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string head = rest.substr(0, rest.size() / 2);
  long gap = offset + (static_cast<long>(data[1]) - 128) - static_cast<long>(head.size());
  return head + std::string(gap > 0 ? static_cast<size_t>(gap) : 0, fill) +
         rest.substr(head.size());
}

inline std::string check_scan(const uint8_t* data, size_t size) {
  return compare_scan(scan_input(data, size));
}

}  // namespace fuzz

#endif
