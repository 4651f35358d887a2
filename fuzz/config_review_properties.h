// What must hold for qvdb config's review of any QRVN.CFG, checked by its
// fuzzer, the tests of the review, and the test that replays the inputs the
// fuzzer once failed on. Empty when the property holds, else what broke.
#ifndef QVDB_FUZZ_CONFIG_REVIEW_PROPERTIES_H
#define QVDB_FUZZ_CONFIG_REVIEW_PROPERTIES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dos_stream.h"
#include "qvdb_config_mend.h"
#include "qvdb_config_review.h"

namespace fuzz {

// The low 16 bits of a sign and digits, as qrvn reads a number.
inline int16_t number_of(const std::string& token) {
  uint16_t value = 0;
  size_t i = !token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0;
  for (; i < token.size(); ++i) {
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(token[i] - '0'));
  }
  if (!token.empty() && token[0] == '-') value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

// The scan that places the warnings fills the fields qrvn's reader fills,
// with tokens that give qrvn's values; every warning is at a place in the
// file, in order; the description, with or without colour, sends no byte
// of the file to the terminal as a control; and --fix's mend makes the file
// no longer, names only places in it and, for a file in single bytes,
// changes no number qrvn reads and leaves no backslash in a path without a
// drive letter unless it says so.
inline std::string check_config_review(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto review = std::make_unique<ConfigReview>();
  review_config(
      bytes, [](const std::string& dir) { return dir.size() % 2 == 0; }, *review);
  const Config& config = review->config;
  for (int i = 0; i < kHeadFieldCount; ++i) {
    const ConfigField& field = review->head[i];
    const HeadField& head = kHeadFields[i];
    if (head.path != nullptr) {
      if (field.token.substr(0, kMaxPathLength) != config.head.*head.path) {
        return std::string(head.name) + ": the scan's token is not the path qrvn reads";
      }
    } else if (field.filled && number_of(field.token) != config.head.*head.number) {
      return std::string(head.name) + ": the scan's token is not the number qrvn reads";
    }
  }
  if (static_cast<int>(review->records.size()) != config.table.co)
    return "the scan counts other records";
  for (int r = 0; r < config.table.co; ++r) {
    const std::vector<ConfigField>& fields = review->records[static_cast<size_t>(r)];
    if (fields[kRecordName].token.substr(0, kMaxNameLength) != config.table.names[r]) {
      return "record " + std::to_string(r) + ": the scan's name is not qrvn's";
    }
    for (int k = 0; k < 3; ++k) {
      const ConfigField& f = fields[record_field_of(k)];
      if (f.filled && number_of(f.token) != config.table.namec[r][k]) {
        return "record " + std::to_string(r) + ": the scan's number is not qrvn's";
      }
    }
  }
  int lines = 1;
  for (char c : bytes) lines += c == '\n' ? 1 : 0;
  ConfigPlace last{1, 1};
  for (const ConfigWarning& w : review->warnings) {
    if (w.at.line < 1 || w.at.column < 1 || w.at.line > lines)
      return "a warning outside the file: " + w.message;
    if (w.at.line < last.line || (w.at.line == last.line && w.at.column < last.column)) {
      return "warnings out of order";
    }
    last = w.at;
  }
  auto mend = std::make_unique<ConfigMend>();
  mend_config(bytes, *mend);
  if (mend->bytes.size() > bytes.size()) return "the mend made the file longer";
  for (const auto* list : {&mend->changes, &mend->left}) {
    for (const ConfigChange& c : *list) {
      if (c.at.line < 1 || c.at.column < 1 || c.at.line > lines) {
        return "a change outside the file: " + c.what;
      }
    }
  }
  ConfigEncoding encoding = config_encoding(bytes);
  if (encoding == ConfigEncoding::kBytes || encoding == ConfigEncoding::kUtf8Mark) {
    auto reader = std::make_unique<DosReader>();
    dos_reader_open_memory(*reader, mend->bytes.data(), mend->bytes.size());
    auto mended = std::make_unique<Config>();
    read_config(*reader, *mended);
    for (const HeadField& head : kHeadFields) {
      if (head.number != nullptr && mended->head.*head.number != config.head.*head.number) {
        return std::string(head.name) + ": the mend changed a number qrvn reads";
      }
      if (head.path != nullptr && mend->left.empty() &&
          !has_drive_letter(mended->head.*head.path) &&
          strchr(mended->head.*head.path, '\\') != nullptr) {
        return std::string(head.name) + ": the mend left a backslash in the path";
      }
    }
    if (mended->table.co != config.table.co ||
        memcmp(mended->table.namec, config.table.namec, sizeof config.table.namec) != 0) {
      return "the mend changed the name table's numbers";
    }
  }
  for (bool colour : {false, true}) {
    std::string text = describe_config(*review, colour);
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\n' || c >= 0x20) continue;
      // The one control: ESC, in the bulletin's own colour sequences and
      // the reset after each.
      if (!colour || c != 0x1B || i + 1 >= text.size() || text[i + 1] != '[') {
        return "a control byte in the description";
      }
    }
  }
  return {};
}

}  // namespace fuzz

#endif
