// What must hold for any bulletin made into a board's display files (qvdb
// publish), checked by publish_fuzz and by the test that replays the inputs
// it once failed on: for every file of every board, the board, reading it
// as its own source and documentation say (tests/board_readers.h), reads
// none of its codes out of the text (unless the writer said a sequence of
// the bulletin holds one), and a UTF-8 file is UTF-8 throughout.
// The check returns an empty string when the property holds, else what
// broke.
#ifndef QRVN_FUZZ_PUBLISH_PROPERTIES_H
#define QRVN_FUZZ_PUBLISH_PROPERTIES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/board_readers.h"
#include "board.h"

namespace fuzz {

inline std::string check_publish(const uint8_t* data, size_t size) {
  std::string bulletin(reinterpret_cast<const char*>(data), size);
  int count = 0;
  const Board* const* table = boards(count);
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < table[i]->file_count; ++k) {
      const BoardFile& file = table[i]->files[k];
      BoardOutput out = write_board_file(file, bulletin);
      readers::View view = readers::read_board(table[i]->name, file.suffix, out.bytes);
      std::string where = std::string(table[i]->name) + " " + file.suffix + ": ";
      bool said = false;
      for (const std::string& w : out.warnings) said = said || w == kSequenceCodeWarning;
      if (!view.codes.empty() && !said)
        return where + "the board reads " + view.codes[0] + " in the text";
      if (file.codes->utf8) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(out.bytes.data());
        for (size_t pos = 0; pos < out.bytes.size();) {
          if (decode_utf8(bytes, out.bytes.size(), pos) < 0) return where + "malformed UTF-8";
        }
      }
    }
  }
  return "";
}

}  // namespace fuzz

#endif
