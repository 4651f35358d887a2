// Data the benchmarks share: the example files, a part's text as the
// locator copies it, and the worst case for highlighting.
#ifndef QRVN_BENCH_SUPPORT_H
#define QRVN_BENCH_SUPPORT_H

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "config.h"
#include "dos_stream.h"
#include "locator.h"
#include "records.h"

namespace bench {

inline std::string example_path(const char* name) {
  return std::string(QRVN_SOURCE_DIR) + "/examples/" + name;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  if (!in) {
    fprintf(stderr, "cannot read %s\n", path.c_str());
    exit(1);
  }
  return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The example configuration with its colours mapped, as the ANSI writer
// gets it.
inline Config example_config() {
  std::string bytes = read_file(example_path("QRVN.CFG"));
  auto reader = std::make_unique<DosReader>();
  dos_reader_open_memory(*reader, bytes.data(), bytes.size());
  Config config;
  read_config(*reader, config);
  return config;
}

// The text the locator puts in the buffer for a part of the database.
inline std::string part_text_of(const std::string& database, int16_t number) {
  auto reader = std::make_unique<DosReader>();
  auto buffer = std::make_unique<TextBuffer>();
  buffer->p = 0;
  dos_reader_open_memory(*reader, database.data(), database.size());
  TextSinks sinks{buffer.get(), true, nullptr};
  if (!find_part_start(*reader, number) || !copy_part_text(*reader, number, sinks)) {
    fprintf(stderr, "part %d not in the database\n", number);
    exit(1);
  }
  return std::string(reinterpret_cast<const char*>(buffer->text), buffer->p);
}

// A part dense with the example's names and with capitals words: each
// line, "Esk, Marra and TOBIN SAW A HERON AT Old Harbor.", holds five
// highlights (three names, TOBIN, and the capitals run after it), 100
// bytes of sequences for 48 of text, so the highlights fill the buffer
// long before the text ends.
inline std::string dense_text(size_t length) {
  static const char kLine[] = "Esk, Marra and TOBIN SAW A HERON AT Old Harbor.\n";
  std::string text;
  while (text.size() + sizeof kLine - 1 <= length) text += kLine;
  return text;
}

// The worst case: the length of dense text whose highlights cost most
// (bench/highlight_bench.cc measures 10,000 to 34,000): the text whose
// highlights only just fill the buffer, so that every one of them is
// inserted and each moves the longest tails.
constexpr size_t kWorstLength = 20000;

// A DATABASE.QV holding the dense text as part 1 (its first candidate is
// the 1 in the title line; the text holds no 2).
inline std::string dense_database() {
  std::string text = dense_text(kWorstLength);
  std::string database = "Dense part 1\r\n1\r\n";
  for (char c : text) {
    if (c == '\n') database += '\r';
    database += c;
  }
  return database + "2\r\nthe end\r\n";
}

}  // namespace bench

#endif
