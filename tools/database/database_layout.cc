#include "database_layout.h"

#include <algorithm>
#include <cstring>

#include "locator.h"
#include "numbering.h"

namespace {

// The title holds each digit 1-9 once: it gives every search from the start
// of the file its first candidate, which is never accepted.
constexpr char kTitle[] = "Quorvanth Bulletin Maker database 123456789\r\n";

// How far back from a band's first part its padding may go.
constexpr int kPaddingReach = 10;

}  // namespace

// The search for a part never accepts the first candidate after its band's
// offset, so that offset must lie before a harmless candidate: a digit equal
// to the band's first digit inside an earlier marker (45 for band 50, 91 for
// 100, 149 for 150, 192 for 200 ...). Its test reads the rest of that marker
// and the line end behind it, which never match.
int padded_marker(const SeekBand& band) {
  char first = marker_text(band.first)[0];
  for (int m = band.first - 1; m >= band.first - kPaddingReach; --m) {
    if (marker_text(m).find(first) != std::string::npos) return m;
  }
  return 0;
}

namespace {

// By marker number, the offset the CR padding before that marker must reach.
std::vector<long> plan_padding(int parts) {
  std::vector<long> pad_to(static_cast<size_t>(parts) + 1, 0);
  for (const SeekBand& band : kSeekBands) {
    if (band.first > parts) break;
    int m = padded_marker(band);
    if (m > 0) pad_to[static_cast<size_t>(m)] = band.offset;
  }
  return pad_to;
}

}  // namespace

void layout_begin(LayoutWriter& writer, int parts) {
  int end_marker = end_marker_number(static_cast<int16_t>(parts));
  writer.pad_to = plan_padding(parts);
  Layout& layout = writer.layout;
  layout = Layout{};
  size_t markers = static_cast<size_t>(std::max(end_marker, parts + 1)) + 1;
  layout.marker_at.assign(markers, -1);
  layout.after_marker.assign(markers, -1);
  layout.text_begin.assign(static_cast<size_t>(parts) + 1, -1);
  layout.text_end.assign(static_cast<size_t>(parts) + 1, -1);
  layout.bytes = kTitle;
}

void layout_write_marker(LayoutWriter& writer, int number) {
  Layout& layout = writer.layout;
  size_t index = static_cast<size_t>(number);
  // Reading drops CRs, so CR padding moves the markers behind it past the
  // band's offset without changing any text.
  long offset = index < writer.pad_to.size() ? writer.pad_to[index] : 0;
  if (static_cast<long>(layout.bytes.size()) < offset) {
    layout.bytes.append(static_cast<size_t>(offset) - layout.bytes.size(), '\r');
  }
  std::string digits = marker_text(number);
  layout.marker_at[index] = static_cast<long>(layout.bytes.size());
  layout.bytes += digits;
  // Markers of two digits or more consume the character behind them: the
  // line end's LF, as CRs are never read.
  if (marker_test_consumes(static_cast<int>(digits.size())) > 0) layout.bytes += "\r\n";
  layout.after_marker[index] = static_cast<long>(layout.bytes.size());
}

void layout_write_text(LayoutWriter& writer, int number, const std::string& text) {
  Layout& layout = writer.layout;
  size_t index = static_cast<size_t>(number);
  layout.text_begin[index] = static_cast<long>(layout.bytes.size());
  // A line at a time, each line end given its CR.
  const char* at = text.data();
  const char* end = at + text.size();
  while (const void* found = memchr(at, '\n', static_cast<size_t>(end - at))) {
    const char* newline = static_cast<const char*>(found);
    layout.bytes.append(at, newline).append("\r\n");
    at = newline + 1;
  }
  layout.bytes.append(at, end);
  layout.text_end[index] = static_cast<long>(layout.bytes.size());
}

void layout_finish(LayoutWriter& writer, int end_marker) {
  // The last marker ends its line too, where its test consumed nothing.
  if (marker_test_consumes(marker_length(end_marker)) == 0) writer.layout.bytes += "\r\n";
}

namespace {

// At least the size of the layout of `texts`, so that it is written into
// memory reserved once: the title, the padding, the markers with their
// line ends, the texts and a CR for each of their line ends.
size_t laid_out_size(const std::vector<std::string>& texts, const std::vector<long>& pad_to) {
  size_t size =
      sizeof kTitle + static_cast<size_t>(*std::max_element(pad_to.begin(), pad_to.end()));
  for (const std::string& text : texts) {
    size += text.size() + count_byte(text.data(), text.size(), '\n') +
            static_cast<size_t>(kPartTextSize) + 2;
  }
  return size + static_cast<size_t>(kPartTextSize) + 2;
}

}  // namespace

Layout lay_out(const std::vector<std::string>& texts) {
  int parts = static_cast<int>(texts.size());
  int end_marker = end_marker_number(static_cast<int16_t>(parts));
  LayoutWriter writer;
  layout_begin(writer, parts);
  writer.layout.bytes.reserve(laid_out_size(texts, writer.pad_to));
  for (int n = 1; n <= parts; ++n) {
    layout_write_marker(writer, n);
    layout_write_text(writer, n, texts[static_cast<size_t>(n) - 1]);
  }
  layout_write_marker(writer, end_marker);
  layout_finish(writer, end_marker);
  return std::move(writer.layout);
}
