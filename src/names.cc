#include "names.h"

#include <cstring>

#include "colours.h"
#include "highlight.h"

namespace {

// Only the byte before an occurrence is examined: a name counts unless it
// follows a byte from "A" to "z", a range that holds [ \ ] ^ _ and the
// backquote as well as the letters (and the "m" ending a sequence).
bool starts_occurrence(const Pass& pass, size_t i, const char* name, size_t length) {
  const unsigned char* t = pass_ahead(pass, i);
  if (t[0] != static_cast<unsigned char>(name[0])) return false;
  if (i > 0) {
    unsigned char before = pass_byte(pass, i - 1);
    if (before >= 'A' && before <= 'z') return false;
  }
  return i + length <= pass.buffer.p && memcmp(t, name, length) == 0;
}

// The first position from i on holding c, or p when there is none: only
// such a byte can start an occurrence.
size_t next_candidate(const Pass& pass, size_t i, char c) {
  if (i >= pass.buffer.p) return pass.buffer.p;
  const unsigned char* t = pass_ahead(pass, i);
  const auto* hit = static_cast<const unsigned char*>(memchr(t, static_cast<unsigned char>(c), pass.buffer.p - i));
  return hit == nullptr ? pass.buffer.p : i + static_cast<size_t>(hit - t);
}

bool highlight_one_name(TextBuffer& buffer, const PreparedNames& names, const AnsiPalette& colours,
                        int record, const InsertionObserver* observer) {
  const char* name = names.text[record];
  size_t length = strlen(name);
  if (length == 0) return true;  // the reader never yields one; nothing to find
  unsigned char colour[kSequenceLength];
  unsigned char reset[kSequenceLength];
  record_sequence(colours, record, colour);
  record_sequence(colours, 0, reset);
  Pass pass = begin_pass(buffer, observer);
  bool fitted = true;
  size_t i = next_candidate(pass, 0, name[0]);
  while (i < buffer.p) {
    if (starts_occurrence(pass, i, name, length)) {
      // Resumes 21 bytes after the start of the colour sequence, whatever
      // the name's length: inside the reset sequence, or inside a long name.
      // Kept because another resume point would colour long names that
      // recur within themselves differently, and bulletins must come out
      // byte for byte as they always have.
      size_t resume = i + 2 * kSequenceLength + 1;
      fitted = insert_highlight(pass, i, length, colour, reset, resume);
      if (!fitted) break;
      i = resume;
    } else {
      ++i;
    }
    i = next_candidate(pass, i, name[0]);
  }
  end_pass(pass);
  return fitted;
}

}  // namespace

PreparedNames prepare_names(const NameTable& table) {
  PreparedNames names{};
  names.co = table.co;
  for (int r = 0; r < table.co; ++r) {
    memcpy(names.text[r], table.names[r], sizeof names.text[r]);
    names.case_mode[r] = table.namec[r][kCaseMode];
  }
  for (int r = 2; r < table.co; ++r) {
    int16_t mode = names.case_mode[r];
    for (char* c = names.text[r]; *c != '\0'; ++c) {
      if (*c == '_') *c = ' ';
      if (mode == 2 && *c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
      if (mode == 3 && *c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    }
  }
  return names;
}

bool highlight_names(TextBuffer& buffer, const PreparedNames& names, const AnsiPalette& colours,
                     const InsertionObserver* observer) {
  for (int r = 2; r < names.co; ++r) {
    if (names.case_mode[r] == 0) continue;
    if (!highlight_one_name(buffer, names, colours, r, observer)) return false;
  }
  return true;
}
