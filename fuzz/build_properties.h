// What must hold for any source qvdb build reads: a database it writes is
// proven by qrvn's own search. Each part it holds is found and copied
// whole, and every other number from 1 to 455 fails (no part found, or the
// data ends before the end marker: qrvn ends with status 1 and makes no
// bulletin). With --arrange, every text is either held or left out, once.
#ifndef QRVN_FUZZ_BUILD_PROPERTIES_H
#define QRVN_FUZZ_BUILD_PROPERTIES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database_builder.h"
#include "database_source.h"
#include "dos_stream.h"
#include "locator.h"
#include "numbering.h"
#include "records.h"

namespace fuzz {

// Part n of the database as qrvn copies it into its text buffer; false
// when qrvn fails for n.
inline bool qrvn_copy(const std::string& database, int n, std::string& text) {
  auto reader = std::make_unique<DosReader>();
  auto buffer = std::make_unique<TextBuffer>();
  buffer->p = 0;
  dos_reader_open_memory(*reader, database.data(), database.size());
  if (!find_part_start(*reader, static_cast<int16_t>(n))) return false;
  TextSinks sinks{buffer.get(), true, nullptr};
  if (!copy_part_text(*reader, static_cast<int16_t>(n), sinks)) return false;
  text.assign(reinterpret_cast<const char*>(buffer->text), buffer->p);
  return true;
}

// What qvdb extract relies on: the texts written as a source (in the code
// they were read from, a run at a time) read back as the same texts. Not
// for a text with a CR before a line end, which reading takes for a CR LF
// line end, nor for empty texts, whose reading is a matter of its own.
inline std::string reads_back(const std::vector<std::string>& texts, bool cp437) {
  for (const std::string& text : texts) {
    if (text.empty() || text.find("\r\n") != std::string::npos) return "";
  }
  BuildProblems problems;
  std::string written = format_database_source(texts, cp437, problems);
  DatabaseSource again;
  if (!parse_database_source(written, cp437, again, problems))
    return "the source written back is refused";
  if (again.texts != texts) return "the source written back reads as other texts";
  return "";
}

// The first byte chooses build's flags (--cp437, --translit, --own-line,
// --arrange, --cycle), the rest is the source.
inline std::string check_build(const uint8_t* data, size_t size) {
  if (size == 0) return "";
  uint8_t flags = data[0];
  SourceOptions options;
  options.cp437 = (flags & 1) != 0;
  options.translit = (flags & 2) != 0;
  options.own_line = (flags & 4) != 0;
  bool arrange = (flags & 8) != 0;
  bool cycle = !arrange && (flags & 16) != 0;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  bool parsed = parse_database_source(bytes, options, source, problems, warnings);
  std::string unread = reads_back(source.texts, options.cp437);
  if (parsed && !unread.empty()) return unread;
  if (cycle) cycle_parts(source, kLastPart);
  std::string database;
  std::vector<std::string> held;
  if (arrange) {
    Arrangement a;
    if (!build_arranged_database(source.texts, a, database, problems) || !parsed) return "";
    std::vector<size_t> all = a.order;
    all.insert(all.end(), a.left_out.begin(), a.left_out.end());
    std::sort(all.begin(), all.end());
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] != i) return "a text is neither held nor left out, or both";
    }
    if (all.size() != source.texts.size()) return "texts lost by the arrangement";
    if (!std::is_sorted(a.left_out.begin(), a.left_out.end())) return "rest out of order";
    for (size_t i : a.order) held.push_back(source.texts[i]);
  } else {
    if (!build_database(source.texts, database, problems) || !parsed) return "";
    held = source.texts;
  }
  int parts = static_cast<int>(held.size());
  for (int n = 1; n <= kLastPart; ++n) {
    std::string text;
    bool shown = qrvn_copy(database, n, text);
    if (n > parts) {
      if (shown) return "part " + std::to_string(n) + " is not held but qrvn shows a text for it";
      continue;
    }
    std::string expected = held[static_cast<size_t>(n) - 1];
    if (n == 33 && parts >= 34) expected += "34\n" + held[33];
    if (!shown) return "part " + std::to_string(n) + " is held but qrvn fails for it";
    if (text != expected) return "part " + std::to_string(n) + " is not copied whole";
  }
  return "";
}

}  // namespace fuzz

#endif
