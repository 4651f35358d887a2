// What must hold for any input, checked by the fuzzers and by the test that
// replays the inputs they once failed on. Each check returns an empty
// string when the property holds, else what broke.
#ifndef QRVN_FUZZ_PROPERTIES_H
#define QRVN_FUZZ_PROPERTIES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ansi_bulletin.h"
#include "colours.h"
#include "config.h"
#include "dos_stream.h"
#include "highlight.h"
#include "highlight_reference.h"
#include "locator.h"
#include "names.h"
#include "records.h"
#include "selection.h"

namespace fuzz {

// ---------------------------------------------------------------------------
// QRVN.CFG: any bytes stay inside the fields and the table; a file the
// write-back produced reads back to the same values.
// ---------------------------------------------------------------------------

inline bool terminated_within(const char* field, size_t capacity) {
  return memchr(field, '\0', capacity) != nullptr;
}

// A token never holds a blank: the reader ends it there.
inline bool holds_blank(const char* s) {
  for (; *s != '\0'; ++s) {
    if (strchr(" \t\n\v\f\r", *s) != nullptr) return true;
  }
  return false;
}

inline std::string check_fields(const Config& config) {
  const HeadRecord& h = config.head;
  const NameTable& t = config.table;
  if (!terminated_within(h.ansi, kMaxPathLength + 1)) return "ansi path overruns its field";
  if (!terminated_within(h.ascii, kMaxPathLength + 1)) return "ascii path overruns its field";
  if (holds_blank(h.ansi) || holds_blank(h.ascii)) return "a path holds a blank";
  if (t.co < 0 || t.co > kMaxRecords) return "co outside 0 to 50";
  for (int r = 0; r < kMaxRecords; ++r) {
    if (!terminated_within(t.names[r], kMaxNameLength + 1)) return "a name overruns its field";
    if (r < t.co) {
      if (holds_blank(t.names[r])) return "a name holds a blank";
      continue;
    }
    // Records the reader did not count are never written to.
    static const NameTable kEmpty{};
    if (memcmp(t.names[r], kEmpty.names[r], sizeof t.names[r]) != 0 ||
        memcmp(t.namec[r], kEmpty.namec[r], sizeof t.namec[r]) != 0) {
      return "a record beyond co was written";
    }
  }
  return {};
}

inline bool same_values(const Config& a, const Config& b) {
  const HeadRecord& x = a.head;
  const HeadRecord& y = b.head;
  if (strcmp(x.ansi, y.ansi) != 0 || strcmp(x.ascii, y.ascii) != 0) return false;
  if (x.pel != y.pel || x.xvor != y.xvor || x.dkam != y.dkam || x.ansi_cls != y.ansi_cls ||
      x.more != y.more || x.cls != y.cls || x.bbs_more != y.bbs_more || x.day != y.day) {
    return false;
  }
  if (a.table.co != b.table.co) return false;
  for (int r = 0; r < a.table.co; ++r) {
    if (strcmp(a.table.names[r], b.table.names[r]) != 0) return false;
    if (memcmp(a.table.namec[r], b.table.namec[r], sizeof a.table.namec[r]) != 0) return false;
  }
  return true;
}

inline void read_config_bytes(const void* data, size_t size, Config& config) {
  auto reader = std::make_unique<DosReader>();
  dos_reader_open_memory(*reader, data, size);
  read_config(*reader, config);
}

inline std::string write_config_bytes(const Config& config) {
  std::string bytes;
  auto writer = std::make_unique<DosWriter>();
  dos_writer_open_memory(*writer, &bytes);
  write_config(*writer, config);
  dos_flush(*writer);
  return bytes;
}

inline std::string check_config(const uint8_t* data, size_t size) {
  auto config = std::make_unique<Config>();
  read_config_bytes(data, size, *config);
  std::string failure = check_fields(*config);
  if (!failure.empty()) return failure;
  // The write-back runs only in sequential mode, which needs day and so
  // both paths before it; an empty path would not survive a write.
  if (config->head.ansi[0] == '\0' || config->head.ascii[0] == '\0') return {};
  std::string written = write_config_bytes(*config);
  auto again = std::make_unique<Config>();
  read_config_bytes(written.data(), written.size(), *again);
  failure = check_fields(*again);
  if (!failure.empty()) return "after write-back: " + failure;
  if (!same_values(*config, *again)) return "the written file reads back to other values";
  if (write_config_bytes(*again) != written) return "writing the values read back gives other bytes";
  return {};
}

// ---------------------------------------------------------------------------
// DATABASE.QV: the first two bytes are a part number, the rest the file.
// Whatever is copied is one run of the data as the stream hands it out,
// framed by the start and end markers, and both sinks get the same run.
// ---------------------------------------------------------------------------

// The data as a DOS text stream reads it from a raw offset on: no CR,
// nothing from the first Ctrl-Z.
inline std::string stream_data(const uint8_t* data, size_t size, size_t offset) {
  std::string out;
  for (size_t i = offset; i < size && data[i] != 0x1A; ++i) {
    if (data[i] != '\r') out.push_back(static_cast<char>(data[i]));
  }
  return out;
}

inline std::string with_crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

struct LocatorRun {
  bool found = false;
  bool copied = false;
  std::string text;   // the first p bytes of the buffer
  std::string ascii;  // what reached the ASCII sink
};

inline LocatorRun run_locator(const uint8_t* data, size_t size, int16_t number, bool to_text,
                              bool to_ascii) {
  LocatorRun run;
  auto reader = std::make_unique<DosReader>();
  auto buffer = std::make_unique<TextBuffer>();
  auto writer = std::make_unique<DosWriter>();
  dos_reader_open_memory(*reader, data, size);
  dos_writer_open_memory(*writer, &run.ascii);
  buffer->p = 0;
  TextSinks sinks{buffer.get(), to_text, to_ascii ? writer.get() : nullptr};
  run.found = find_part_start(*reader, number);
  if (run.found) run.copied = copy_part_text(*reader, number, sinks);
  dos_flush(*writer);
  size_t p = buffer->p <= kTextCapacity ? buffer->p : kTextCapacity;
  run.text.assign(reinterpret_cast<const char*>(buffer->text), p);
  if (buffer->p > kTextCapacity) run.text = "<p beyond the capacity>";
  return run;
}

// Does copied stand at pos of stream, behind the start marker's test and,
// when the copy ended at the end marker, in front of that marker's test?
inline bool framed_at(const std::string& stream, size_t pos, const std::string& copied,
                      const std::string& start, const std::string& end, bool ended_at_marker) {
  // The start test reads the candidate and L more characters (none for a
  // one-character marker); the first L-1 of those complete the marker.
  size_t before = start.size() == 1 ? 1 : start.size() + 1;
  if (pos < before || stream.compare(pos - before, start.size(), start) != 0) return false;
  size_t after = pos + copied.size();
  size_t end_test = end.size() == 1 ? 1 : end.size() + 1;
  if (ended_at_marker) {
    return after + end_test <= stream.size() && stream.compare(after, end.size(), end) == 0;
  }
  // The data ran out in the copy, at most in the middle of a marker test.
  size_t left = stream.size() - after;
  return left == 0 || (left < end_test && stream[after] == end[0]);
}

// The locator reads through dos_getc, dos_skip_to and dos_take_run mixed;
// whatever the mix (driven by the data itself, with a dos_unget now and
// then after a dos_getc), the three hand out the characters dos_getc alone
// would, in order.
inline std::string check_stream_reads(const uint8_t* data, size_t size, unsigned char c) {
  auto reader = std::make_unique<DosReader>();
  dos_reader_open_memory(*reader, data, size);
  std::string all;
  for (int d = dos_getc(*reader); d != kEndOfData; d = dos_getc(*reader)) all.push_back(static_cast<char>(d));

  dos_reader_open_memory(*reader, data, size);
  size_t at = 0;
  bool may_unget = false;
  for (size_t k = 0; k < size; ++k) {
    int op = data[k] % 4;
    bool got_one = false;
    if (op == 3 && may_unget) {
      dos_unget(*reader, static_cast<unsigned char>(all[--at]));
    } else if (op == 1) {
      const unsigned char* run;
      size_t n = dos_take_run(*reader, c, &run);
      std::string got(reinterpret_cast<const char*>(run), n);
      if (all.compare(at, n, got) != 0 || got.find(static_cast<char>(c)) != std::string::npos) {
        return "dos_take_run handed out other characters";
      }
      at += n;
    } else if (op == 2) {
      size_t next = all.find(static_cast<char>(c), at);
      int d = dos_skip_to(*reader, c);
      if (next == std::string::npos) return d == kEndOfData ? "" : "dos_skip_to found a character not there";
      if (d != c) return "dos_skip_to missed a character";
      at = next + 1;
    } else {
      int d = dos_getc(*reader);
      if (d == kEndOfData) return at == all.size() ? "" : "dos_getc ended early";
      if (at == all.size() || d != static_cast<unsigned char>(all[at])) return "dos_getc out of order";
      ++at;
      got_one = true;
    }
    may_unget = got_one;
  }
  for (int d = dos_getc(*reader); d != kEndOfData; d = dos_getc(*reader)) {
    if (at == all.size() || d != static_cast<unsigned char>(all[at])) return "dos_getc out of order";
    ++at;
  }
  return at == all.size() ? "" : "dos_getc ended early";
}

inline std::string check_locator(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  int16_t number = static_cast<int16_t>(static_cast<uint16_t>(data[0] | data[1] << 8));
  const uint8_t* database = data + 2;
  size_t database_size = size - 2;

  char marker[kPartTextSize];
  part_text(number, marker);
  std::string failure = check_stream_reads(database, database_size, static_cast<unsigned char>(marker[0]));
  if (!failure.empty()) return failure;

  LocatorRun both = run_locator(database, database_size, number, true, true);
  // CRs never come out of the stream, so every CR in the ASCII copy is one
  // the writer put before a LF.
  std::string copied;
  for (char c : both.ascii) {
    if (c != '\r') copied.push_back(c);
  }
  if (with_crlf(copied) != both.ascii) return "the ASCII copy is not the run with LF as CR LF";
  if (both.text.size() > kTextCapacity) return "p beyond the capacity";
  if (both.text != copied.substr(0, kTextCapacity)) return "text is not the start of the run";
  if (!both.found && !copied.empty()) return "text copied for a part not found";

  if (both.found) {
    size_t offset = static_cast<size_t>(seek_band_offset(number));
    std::string stream = stream_data(database, database_size, offset);
    char start[kPartTextSize];
    char end[kPartTextSize];
    part_text(number, start);
    part_text(end_marker_number(number), end);
    bool framed = false;
    for (size_t pos = stream.find(copied); pos != std::string::npos && !framed;
         pos = stream.find(copied, pos + 1)) {
      framed = framed_at(stream, pos, copied, start, end, both.copied);
    }
    if (!framed) return "the copy is not one run of the data between the markers";
  }

  // Each sink gets the same run whether or not the other one is on.
  LocatorRun text_only = run_locator(database, database_size, number, true, false);
  if (text_only.found != both.found || text_only.copied != both.copied) return "outcome depends on the ASCII sink";
  if (text_only.text != both.text || !text_only.ascii.empty()) return "text depends on the ASCII sink";
  LocatorRun ascii_only = run_locator(database, database_size, number, false, true);
  if (ascii_only.found != both.found || ascii_only.copied != both.copied) return "outcome depends on the text sink";
  if (!ascii_only.text.empty()) return "p grew with the text sink off";
  if (ascii_only.ascii != both.ascii) return "the ASCII copy depends on the text sink";
  return {};
}

// ---------------------------------------------------------------------------
// Highlighting: a name table and a text come from the input; after both
// passes p is within the capacity and taking every inserted sequence out
// again gives back the text.
// ---------------------------------------------------------------------------

struct ByteSource {
  const uint8_t* data;
  size_t size;
  size_t pos = 0;
  uint8_t next() { return pos < size ? data[pos++] : 0; }
};

// Input layout: co; per record a name length, its bytes, foreground,
// background (signed bytes) and case mode (-1 to 4); a tiling byte; the
// text. A tiling byte of 224 or more repeats the text up to a length just
// under the capacity (the byte after it says how far under), so that small
// inputs reach the capacity.
inline void derive_highlight_input(const uint8_t* data, size_t size, NameTable& table,
                                   TextBuffer& buffer) {
  ByteSource in{data, size};
  memset(&table, 0, sizeof table);
  table.co = in.next() % (kMaxRecords + 1);
  for (int r = 0; r < table.co; ++r) {
    int length = in.next() % (kMaxNameLength + 1);
    for (int k = 0; k < length; ++k) table.names[r][k] = static_cast<char>(in.next());
    table.namec[r][kForeground] = static_cast<int8_t>(in.next());
    table.namec[r][kBackground] = static_cast<int8_t>(in.next());
    table.namec[r][kCaseMode] = static_cast<int16_t>(in.next() % 6 - 1);
  }
  uint8_t tiling = in.next();
  size_t target = tiling >= 224 ? kTextCapacity - in.next() : kTextCapacity;
  const uint8_t* rest = in.data + in.pos;
  size_t rest_size = in.size - in.pos;
  buffer.p = rest_size < target ? rest_size : target;
  memcpy(buffer.text, rest, buffer.p);
  if (tiling >= 224 && rest_size > 0) {
    while (buffer.p < target) {
      buffer.text[buffer.p] = rest[buffer.p % rest_size];
      ++buffer.p;
    }
  }
}

// Follows every insertion: which insertion each byte of the buffer came
// from (-1 for the text itself) and what each inserted.
struct InsertionLog {
  std::vector<int> owner;
  std::vector<std::string> sequences;
  std::string failure;
};

inline void log_insertion(void* context, size_t at, const unsigned char* sequence, size_t p) {
  InsertionLog& log = *static_cast<InsertionLog*>(context);
  if (p > kTextCapacity) log.failure = "p beyond the capacity after an insertion";
  if (at + kSequenceLength > p || at > log.owner.size()) {
    log.failure = "a sequence inserted outside the text";
    return;
  }
  int id = static_cast<int>(log.sequences.size());
  log.owner.insert(log.owner.begin() + static_cast<long>(at), kSequenceLength, id);
  log.sequences.emplace_back(reinterpret_cast<const char*>(sequence), kSequenceLength);
}

// ESC [ digit ; two characters ; two characters m.
inline bool is_colour_sequence(const std::string& s) {
  return s.size() == static_cast<size_t>(kSequenceLength) && s[0] == '\x1b' && s[1] == '[' &&
         (s[2] == '0' || s[2] == '1') && s[3] == ';' && s[6] == ';' && s[9] == 'm';
}

inline std::string check_highlight(const uint8_t* data, size_t size) {
  auto table = std::make_unique<NameTable>();
  auto buffer = std::make_unique<TextBuffer>();
  derive_highlight_input(data, size, *table, *buffer);
  std::string original(reinterpret_cast<const char*>(buffer->text), buffer->p);

  // The straightforward passes, on a copy, say what the bytes must be.
  auto expected = std::make_unique<TextBuffer>(*buffer);
  reference::highlight_text(*expected, prepare_names(*table), map_colours(*table));

  InsertionLog log;
  log.owner.assign(buffer->p, -1);
  InsertionObserver observer{log_insertion, &log};
  highlight_text(*buffer, *table, &observer);

  if (!log.failure.empty()) return log.failure;
  if (buffer->p > kTextCapacity) return "p beyond the capacity";
  if (log.owner.size() != buffer->p) return "p does not match the insertions";
  if (log.sequences.size() % 2 != 0) return "a highlight got only one of its sequences";
  std::string left;
  std::vector<std::string> found(log.sequences.size());
  for (size_t i = 0; i < buffer->p; ++i) {
    char c = static_cast<char>(buffer->text[i]);
    if (log.owner[i] < 0) left.push_back(c);
    else found[static_cast<size_t>(log.owner[i])].push_back(c);
  }
  if (left != original) return "taking the sequences out does not give the text back";
  if (buffer->p != expected->p || memcmp(buffer->text, expected->text, buffer->p) != 0) {
    return "the passes give other bytes than the straightforward ones";
  }
  for (size_t k = 0; k < found.size(); ++k) {
    if (found[k] != log.sequences[k]) return "an inserted sequence was changed later";
    if (!is_colour_sequence(found[k])) return "an inserted sequence is not a colour sequence";
  }
  return {};
}

}  // namespace fuzz

#endif
