#include "names.h"

#include <cstring>

#include "colours.h"
#include "highlight.h"

namespace {

// Only the byte before an occurrence is examined: a name counts unless it
// follows a byte from "A" to "z", a range that holds [ \ ] ^ _ and the
// backquote as well as the letters (and the "m" ending a sequence).
bool starts_occurrence(const TextBuffer& buffer, size_t i, const char* name, size_t length) {
  const unsigned char* t = buffer.text;
  if (t[i] != static_cast<unsigned char>(name[0])) return false;
  if (i > 0 && t[i - 1] >= 'A' && t[i - 1] <= 'z') return false;
  return i + length <= buffer.p && memcmp(t + i, name, length) == 0;
}

bool highlight_one_name(TextBuffer& buffer, const NameTable& table, int record) {
  const char* name = table.names[record];
  size_t length = strlen(name);
  if (length == 0) return true;  // the reader never yields one; nothing to find
  unsigned char colour[kSequenceLength];
  unsigned char reset[kSequenceLength];
  record_sequence(table, record, colour);
  record_sequence(table, 0, reset);
  for (size_t i = 0; i < buffer.p;) {
    if (!starts_occurrence(buffer, i, name, length)) {
      ++i;
      continue;
    }
    if (!insert_highlight(buffer, i, length, colour, reset)) return false;
    // Resumes 21 bytes after the start of the colour sequence, whatever the
    // name's length: inside the reset sequence, or inside a long name.
    i += 2 * kSequenceLength + 1;
  }
  return true;
}

}  // namespace

void prepare_names(NameTable& table) {
  for (int r = 2; r < table.co; ++r) {
    int16_t mode = table.namec[r][kCaseMode];
    for (char* c = table.names[r]; *c != '\0'; ++c) {
      if (*c == '_') *c = ' ';
      if (mode == 2 && *c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
      if (mode == 3 && *c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
  }
}

bool highlight_names(TextBuffer& buffer, const NameTable& table) {
  for (int r = 2; r < table.co; ++r) {
    if (table.namec[r][kCaseMode] == 0) continue;
    if (!highlight_one_name(buffer, table, r)) return false;
  }
  return true;
}
