#include "caller_screen.h"

#include <cstring>

#include "cp437.h"

namespace {

constexpr const char* kBbsCodes[] = {"@CLS@", "@MOREON@", "@MOREOFF@"};
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kEndOfText = 0x1A;  // Ctrl-Z
constexpr int kTabWidth = 8;
constexpr unsigned char kBright = 8;
// ANSI colour n (30 + n, 40 + n) is PC colour kPcColour[n].
constexpr unsigned char kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Length of the @-code that starts at pos, or 0.
size_t bbs_code_at(const std::string& bytes, size_t pos) {
  for (const char* code : kBbsCodes) {
    size_t length = std::strlen(code);
    if (bytes.compare(pos, length, code) == 0) return length;
  }
  return 0;
}

struct Terminal {
  Screen screen;
  int row = 0;
  int column = 0;
  int saved_row = 0;
  int saved_column = 0;
  unsigned char colour = kDefaultForeground;  // 0-7
  bool bold = false;
  unsigned char background = kDefaultBackground;
};

std::vector<ScreenCell>& row_at(Terminal& t, int row) {
  if (t.screen.rows.size() <= static_cast<size_t>(row)) t.screen.rows.resize(static_cast<size_t>(row) + 1);
  return t.screen.rows[static_cast<size_t>(row)];
}

// The cursor's row reaches at least to column; passed cells are blanks.
void reach(Terminal& t, int column) {
  std::vector<ScreenCell>& cells = row_at(t, t.row);
  if (cells.size() < static_cast<size_t>(column)) cells.resize(static_cast<size_t>(column));
}

void move_to(Terminal& t, int row, int column) {
  t.row = row < 0 ? 0 : row >= kMaxScreenRows ? kMaxScreenRows - 1 : row;
  t.column = column < 0 ? 0 : column >= kScreenColumns ? kScreenColumns - 1 : column;
}

void new_line(Terminal& t) { move_to(t, t.row + 1, 0); }

void put(Terminal& t, unsigned char byte) {
  reach(t, t.column + 1);
  ScreenCell& cell = row_at(t, t.row)[static_cast<size_t>(t.column)];
  cell.byte = byte;
  cell.foreground = static_cast<unsigned char>(t.colour + (t.bold ? kBright : 0));
  cell.background = t.background;
  if (++t.column == kScreenColumns) new_line(t);
}

void reset_colours(Terminal& t) {
  t.colour = kDefaultForeground;
  t.bold = false;
  t.background = kDefaultBackground;
}

// The colour parameters of a DOS ANSI driver: 0 (reset), 1 (bold), 30-37
// and 40-47; the others (blink, reverse, 22, 39 ...) change nothing here.
// ESC[m and a missing parameter mean 0, and bold stays on until a reset.
void select_graphic_rendition(Terminal& t, const int* params, int count) {
  if (count == 0) reset_colours(t);
  for (int i = 0; i < count; ++i) {
    int p = params[i] < 0 ? 0 : params[i];
    if (p == 0) {
      reset_colours(t);
    } else if (p == 1) {
      t.bold = true;
    } else if (p >= 30 && p <= 37) {
      t.colour = kPcColour[p - 30];
    } else if (p >= 40 && p <= 47) {
      t.background = kPcColour[p - 40];
    }
  }
}

// A missing parameter (-1) or 0 counts as 1 for the cursor moves.
int count_of(const int* params, int count, int i) {
  return i < count && params[i] > 0 ? params[i] : 1;
}

void obey_sequence(Terminal& t, unsigned char final, const int* params, int count) {
  int n = count_of(params, count, 0);
  switch (final) {
    case 'm':
      select_graphic_rendition(t, params, count);
      break;
    case 'A':
      move_to(t, t.row - n, t.column);
      break;
    case 'B':
      move_to(t, t.row + n, t.column);
      break;
    case 'C':
      move_to(t, t.row, t.column + n);
      reach(t, t.column);
      break;
    case 'D':
      move_to(t, t.row, t.column - n);
      break;
    case 'H':
    case 'f':
      move_to(t, n - 1, count_of(params, count, 1) - 1);
      break;
    case 'J':
      if (count > 0 && params[0] == 2) {
        t.screen.rows.clear();
        move_to(t, 0, 0);
      }
      break;
    case 'K': {
      std::vector<ScreenCell>& cells = row_at(t, t.row);
      if (cells.size() > static_cast<size_t>(t.column)) cells.resize(static_cast<size_t>(t.column));
      break;
    }
    case 's':
      t.saved_row = t.row;
      t.saved_column = t.column;
      break;
    case 'u':
      move_to(t, t.saved_row, t.saved_column);
      break;
    default:
      break;
  }
}

// Obeys the control sequence whose "[" stands at pos: parameter bytes
// (digits, ";" and the private markers 0x3C-0x3F), intermediate bytes, one
// final byte. Returns the position after it. A sequence broken by any other
// byte, or by the end of the data, is dropped up to there, as a terminal
// drops it.
size_t control_sequence(Terminal& t, const std::string& bytes, size_t pos) {
  int params[kMaxSequenceParameters];
  int count = 0;
  int value = -1;  // -1: no digits yet
  size_t i = pos + 1;
  for (; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= '0' && c <= '9') {
      int digit = c - '0';
      value = value < 0 ? digit : value * 10 + digit;
      if (value > kMaxSequenceParameter) value = kMaxSequenceParameter;
    } else if (c == ';') {
      if (count < kMaxSequenceParameters) params[count++] = value;
      value = -1;
    } else if (c >= 0x3C && c <= 0x3F) {
      // Private markers: kept out of the parameters.
    } else if (c >= 0x20 && c <= 0x2F) {
      // Intermediate bytes: no sequence obeyed here has any.
    } else if (c >= 0x40 && c <= 0x7E) {
      if ((value >= 0 || count > 0) && count < kMaxSequenceParameters) params[count++] = value;
      obey_sequence(t, c, params, count);
      return i + 1;
    } else {
      break;
    }
  }
  return i;
}

}  // namespace

std::string without_bbs_codes(const std::string& bytes) {
  std::string kept;
  kept.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    size_t code = bytes[pos] == '@' ? bbs_code_at(bytes, pos) : 0;
    if (code > 0) {
      pos += code;
    } else {
      kept.push_back(bytes[pos++]);
    }
  }
  return kept;
}

Screen draw_screen(const std::string& bytes) {
  Terminal t;
  for (size_t pos = 0; pos < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[pos]);
    if (c == kEndOfText) break;
    if (c == kEscape && pos + 1 < bytes.size() && bytes[pos + 1] == '[') {
      pos = control_sequence(t, bytes, pos + 1);
      continue;
    }
    ++pos;
    switch (c) {
      case '\n':
        new_line(t);
        break;
      case '\r':
        t.column = 0;
        break;
      case '\t':
        move_to(t, t.row, (t.column / kTabWidth + 1) * kTabWidth);
        reach(t, t.column);
        break;
      case '\b':
        move_to(t, t.row, t.column - 1);
        break;
      case '\a':
        break;
      default:
        put(t, c);
        break;
    }
  }
  row_at(t, t.row);  // a last line end shows as the empty row after it
  return t.screen;
}

int screen_glyph(const ScreenCell& cell) { return cp437_glyph_to_unicode(cell.byte); }

std::string screen_text(const Screen& screen) {
  std::string text;
  for (size_t r = 0; r < screen.rows.size(); ++r) {
    if (r > 0) text += '\n';
    for (const ScreenCell& cell : screen.rows[r]) append_utf8(text, screen_glyph(cell));
  }
  return text;
}
