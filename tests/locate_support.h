// A part located and copied in memory by qrvn's own locator, as a run
// fills its text buffer: for the tests of databases that qvdb writes.
#ifndef QRVN_TESTS_LOCATE_SUPPORT_H
#define QRVN_TESTS_LOCATE_SUPPORT_H

#include <cstdint>
#include <memory>
#include <string>

#include "dos_stream.h"
#include "locator.h"
#include "records.h"

namespace locate {

// Part n as qrvn's locator copies it into its text buffer; "<not found>"
// or "<no end>" when it fails.
inline std::string qrvn_text(const std::string& database, int n) {
  auto reader = std::make_unique<DosReader>();
  auto text = std::make_unique<TextBuffer>();
  text->p = 0;
  dos_reader_open_memory(*reader, database.data(), database.size());
  if (!find_part_start(*reader, static_cast<int16_t>(n))) return "<not found>";
  TextSinks sinks{text.get(), true, nullptr};
  if (!copy_part_text(*reader, static_cast<int16_t>(n), sinks)) return "<no end>";
  return std::string(reinterpret_cast<const char*>(text->text), text->p);
}

}  // namespace locate

#endif
