#include "database_transfer.h"

#include <algorithm>
#include <memory>

#include "dos_stream.h"
#include "locator.h"
#include "numbering.h"

TransferDamage find_transfer_damage(const std::string& bytes) {
  TransferDamage damage;
  size_t data_end = bytes.size();
  while (data_end > 0 && bytes[data_end - 1] == '\x1a') --data_end;
  damage.ctrl_z_at_end = data_end < bytes.size() && data_end > 0;
  bool any_cr = bytes.find('\r') != std::string::npos;
  damage.lost_carriage_returns = !any_cr && bytes.find('\n') != std::string::npos;
  for (size_t at = bytes.find("\r\r\n"); at != std::string::npos;
       at = bytes.find("\r\r\n", at + 3)) {
    ++damage.doubled_line_ends;
  }
  // The layout's own CR padding stands before markers, never as a run of
  // CRs before every line end: only a file whose every line ends so was
  // given them by a transfer.
  size_t line_ends = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  if (damage.doubled_line_ends * 2 < line_ends) damage.doubled_line_ends = 0;
  return damage;
}

bool offsets_moved(const TransferDamage& damage) {
  return damage.lost_carriage_returns || damage.doubled_line_ends > 0;
}

std::vector<std::string> describe_transfer_damage(const TransferDamage& damage) {
  std::vector<std::string> lines;
  if (damage.lost_carriage_returns) {
    lines.push_back(
        "its lines end in LF alone, with no carriage return anywhere: a copy in text mode (FTP's "
        "ascii mode) dropped them, and qrvn's seek offsets count them");
  }
  if (damage.doubled_line_ends > 0) {
    lines.push_back("its lines end in CR CR LF (" + std::to_string(damage.doubled_line_ends) +
                    " of them): a copy in text mode added a carriage return before each, and "
                    "qrvn's seek offsets count them");
  }
  if (damage.ctrl_z_at_end) {
    lines.push_back(
        "a Ctrl-Z stands behind its data, as a DOS copy adds one: harmless, qrvn "
        "stops reading there");
  }
  return lines;
}

namespace {

// Copies part `number` from where the reader stands; true with its text
// (CRs dropped) when the copy reaches its end marker.
bool copy_from_here(DosReader& reader, int number, std::string& text) {
  std::string copied;
  auto writer = std::make_unique<DosWriter>();
  dos_writer_open_memory(*writer, &copied);
  TextSinks sinks{nullptr, false, writer.get()};
  bool ended = copy_part_text(reader, static_cast<int16_t>(number), sinks);
  dos_flush(*writer);
  copied.erase(std::remove(copied.begin(), copied.end(), '\r'), copied.end());
  text = std::move(copied);
  return ended;
}

}  // namespace

std::vector<std::string> recover_texts(const std::string& bytes) {
  // What qrvn reads: no CR, nothing after a Ctrl-Z.
  std::string data;
  data.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c != '\r') data += c;
  }
  std::vector<std::string> texts;
  auto reader = std::make_unique<DosReader>();
  dos_reader_open_memory(*reader, data.data(), data.size());
  long chained = -1;  // where the part after the last one copied begins
  for (int number = 1; number <= kLastPart; ++number) {
    // The searches below the first band's end start at the top, where no
    // offset moved; the others follow the copy of the part before.
    bool top = seek_band_offset(static_cast<int16_t>(number)) == 0;
    if (top || chained < 0) {
      dos_seek(*reader, 0);
      if (!find_part_start(*reader, static_cast<int16_t>(number))) break;
    } else {
      dos_seek(*reader, chained);
    }
    std::string text;
    if (!copy_from_here(*reader, number, text)) break;
    chained =
        end_marker_number(static_cast<int16_t>(number)) == number + 1 ? dos_tell(*reader) : -1;
    texts.push_back(std::move(text));
  }
  // A part whose copy runs on through the next one (33 runs to the marker
  // 35) holds that part's marker, line end and text at its end.
  for (size_t n = 0; n + 1 < texts.size(); ++n) {
    int number = static_cast<int>(n) + 1;
    if (end_marker_number(static_cast<int16_t>(number)) == number + 1) continue;
    std::string inner = std::to_string(number + 1) + "\n" + texts[n + 1];
    std::string& outer = texts[n];
    if (outer.size() >= inner.size() &&
        outer.compare(outer.size() - inner.size(), inner.size(), inner) == 0) {
      outer.resize(outer.size() - inner.size());
    }
  }
  return texts;
}
