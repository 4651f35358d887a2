#include "config.h"

#include <cstdio>
#include <cstring>

#include "numbering.h"

bool is_config_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0;
}

namespace {

// Skips blanks; false when the data ends before a field begins.
bool skip_blanks(DosReader& in) {
  int c;
  do {
    c = dos_getc(in);
  } while (c != kEndOfData && is_config_blank(c));
  if (c == kEndOfData) return false;
  dos_unget(in, c);
  return true;
}

// One token into out, keeping at most max_length characters; the rest of
// the token is consumed and dropped.
bool read_string(DosReader& in, char* out, int max_length) {
  if (!skip_blanks(in)) return false;
  int kept = 0;
  for (int c = dos_getc(in); c != kEndOfData; c = dos_getc(in)) {
    if (is_config_blank(c)) {
      dos_unget(in, c);
      break;
    }
    if (kept < max_length) out[kept++] = static_cast<char>(c);
  }
  out[kept] = '\0';
  return true;
}

// An optional sign and every digit after it, read as signed_number reads
// them; the first non-digit is left for the next field.
bool read_number(DosReader& in, int16_t& out) {
  if (!skip_blanks(in)) return false;
  int c = dos_getc(in);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = dos_getc(in);
  }
  if (!is_digit(c)) {
    if (c != kEndOfData) dos_unget(in, c);
    return false;
  }
  uint16_t value = 0;
  for (; is_digit(c); c = dos_getc(in)) value = with_digit(value, c);
  if (c != kEndOfData) dos_unget(in, c);
  out = signed_number(value, negative);
  return true;
}

// The head fields as one read: it stops at the first field not filled.
void read_head(DosReader& in, HeadRecord& head) {
  for (const HeadField& field : kHeadFields) {
    bool filled = field.path != nullptr ? read_string(in, head.*field.path, kMaxPathLength)
                                        : read_number(in, head.*field.number);
    if (!filled) return;
  }
}

// One record read; false when the data ends before its name begins.
bool read_record(DosReader& in, char* name, int16_t* numbers) {
  if (!read_string(in, name, kMaxNameLength)) return false;
  for (int k = 0; k < 3; ++k) {
    if (!read_number(in, numbers[k])) break;
  }
  return true;
}

}  // namespace

void read_config(DosReader& in, Config& config) {
  memset(&config, 0, sizeof config);
  dos_skip_prefix(in, kUtf8ByteOrderMark, sizeof kUtf8ByteOrderMark);
  read_head(in, config.head);
  NameTable& table = config.table;
  while (table.co < kMaxRecords && read_record(in, table.names[table.co], table.namec[table.co])) {
    ++table.co;
  }
}

void write_config(DosWriter& out, const Config& config) {
  // A first path that begins with the mark's bytes (read from a file that
  // had two marks) keeps them only behind a mark of its own, which the
  // reader skips.
  const char* first = config.head.*kHeadFields[0].path;
  if (strncmp(first, reinterpret_cast<const char*>(kUtf8ByteOrderMark),
              sizeof kUtf8ByteOrderMark) == 0) {
    dos_write(out, kUtf8ByteOrderMark, sizeof kUtf8ByteOrderMark);
  }
  // Each field and the space or line feed after it.
  char line[kHeadFieldCount * (kMaxPathLength + 2)];
  size_t length = 0;
  for (int i = 0; i < kHeadFieldCount; ++i) {
    const HeadField& field = kHeadFields[i];
    char end = i + 1 < kHeadFieldCount ? ' ' : '\n';
    int n = field.path != nullptr ? snprintf(line + length, sizeof line - length, "%s%c",
                                             config.head.*field.path, end)
                                  : snprintf(line + length, sizeof line - length, "%d%c",
                                             config.head.*field.number, end);
    length += static_cast<size_t>(n);
  }
  dos_puts(out, line);
  const NameTable& t = config.table;
  for (int i = 0; i < t.co; ++i) {
    snprintf(line, sizeof line, "%s %d %d %d\n", t.names[i], t.namec[i][kForeground],
             t.namec[i][kBackground], t.namec[i][kCaseMode]);
    dos_puts(out, line);
  }
}

bool is_no_bulletin(const char* path) { return strcmp(path, kNoBulletin) == 0; }

void apply_none_paths(const HeadRecord& head, int16_t& ansyes, int16_t& ascyes) {
  if (is_no_bulletin(head.ansi)) ansyes = 0;
  if (is_no_bulletin(head.ascii)) ascyes = 0;
}
