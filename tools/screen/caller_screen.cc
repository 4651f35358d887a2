#include "caller_screen.h"

#include <cstdint>
#include <cstring>

#include "code_page.h"
#include "dos_stream.h"

namespace {

constexpr const char* kBbsCodes[] = {"@CLS@", "@MOREON@", "@MOREOFF@"};
constexpr unsigned char kEscape = 0x1B;
constexpr int kTabWidth = 8;
constexpr unsigned char kBright = 8;
// ANSI colour n (30 + n, 40 + n) is PC colour kPcColour[n].
constexpr unsigned char kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Length of the @-code that starts at pos, or 0.
size_t bbs_code_at(std::string_view bytes, size_t pos) {
  for (const char* code : kBbsCodes) {
    size_t length = std::strlen(code);
    if (bytes.compare(pos, length, code) == 0) return length;
  }
  return 0;
}

// One row of the grid. A row whose generation is not the screen's was
// cleared since it was last written, and holds no cells.
struct Row {
  uint64_t generation = 0;
  int width = 0;
  ScreenCell cells[kScreenColumns];
};

// The grid is a ring of at most kMaxScreenRows rows, made as the cursor
// first reaches them: scrolling moves its top, and a clear starts a new
// generation, so that neither costs more than the row it makes.
struct Terminal {
  std::vector<Row> grid;
  int top = 0;     // the grid row shown as screen row 0
  int height = 0;  // screen rows in the picture
  uint64_t generation = 1;
  int row = 0;
  int column = 0;
  int saved_row = 0;
  int saved_column = 0;
  unsigned char colour = kDefaultForeground;  // 0-7
  bool bold = false;
  bool reverse = false;
  unsigned char background = kDefaultBackground;
  // The cursor's row while neither the cursor's row, the top nor the
  // generation changes: the grid never moves, its capacity is reserved.
  Row* cursor_row = nullptr;
  int cursor_row_number = -1;
};

// Screen row r, cleared if it was cleared since it was last written; it
// is part of the picture from now on.
Row& row_at(Terminal& t, int r) {
  int ring = t.top + r;  // both below kMaxScreenRows
  size_t index = static_cast<size_t>(ring < kMaxScreenRows ? ring : ring - kMaxScreenRows);
  if (t.grid.size() <= index) t.grid.resize(index + 1);
  Row& row = t.grid[index];
  if (row.generation != t.generation) {
    row.generation = t.generation;
    row.width = 0;
  }
  if (t.height <= r) t.height = r + 1;
  return row;
}

Row& cursor_row(Terminal& t) {
  if (t.cursor_row == nullptr || t.cursor_row_number != t.row) {
    t.cursor_row = &row_at(t, t.row);
    t.cursor_row_number = t.row;
  }
  return *t.cursor_row;
}

// The cursor's row reaches at least to column; passed cells are blanks.
Row& reach(Terminal& t, int column) {
  Row& row = cursor_row(t);
  for (; row.width < column; ++row.width) row.cells[row.width] = ScreenCell{};
  return row;
}

void move_to(Terminal& t, int row, int column) {
  t.row = row < 0 ? 0 : row >= kMaxScreenRows ? kMaxScreenRows - 1 : row;
  t.column = column < 0 ? 0 : column >= kScreenColumns ? kScreenColumns - 1 : column;
}

// A line end on the last row scrolls: the top row leaves the screen and
// its grid row comes back as the empty last one.
void new_line(Terminal& t) {
  t.column = 0;
  if (t.row < kMaxScreenRows - 1) {
    ++t.row;
    return;
  }
  row_at(t, 0).width = 0;
  t.top = (t.top + 1) % kMaxScreenRows;
  t.cursor_row = nullptr;
  t.height = kMaxScreenRows;
}

void put(Terminal& t, unsigned char byte) {
  Row& row = reach(t, t.column + 1);
  ScreenCell& cell = row.cells[t.column];
  unsigned char ink = t.reverse ? t.background : t.colour;
  cell.byte = byte;
  cell.foreground = static_cast<unsigned char>(ink + (t.bold ? kBright : 0));
  cell.background = t.reverse ? t.colour : t.background;
  if (++t.column == kScreenColumns) new_line(t);
}

void reset_colours(Terminal& t) {
  t.colour = kDefaultForeground;
  t.bold = false;
  t.reverse = false;
  t.background = kDefaultBackground;
}

// The colour parameters of a DOS ANSI driver: 0 (reset), 1 (bold), 7
// (reverse video: the colour on the background's colour, bold still
// brightening the ink), 30-37 and 40-47; the others (blink, 22, 27,
// 39 ...) change nothing here. ESC[m and a missing parameter mean 0, and
// bold and reverse stay on until a reset.
void select_graphic_rendition(Terminal& t, const int* params, int count) {
  if (count == 0) reset_colours(t);
  for (int i = 0; i < count; ++i) {
    int p = params[i] < 0 ? 0 : params[i];
    if (p == 0) {
      reset_colours(t);
    } else if (p == 1) {
      t.bold = true;
    } else if (p == 7) {
      t.reverse = true;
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

// ESC[K and ESC[0K erase from the cursor to the end of the line, ESC[1K
// from the start of the line to the cursor, ESC[2K the whole line; the
// cursor stays. Erased cells are blanks, as the cleared screen shows them.
void erase_in_line(Terminal& t, int mode) {
  Row& row = row_at(t, t.row);
  if (mode <= 0) {
    if (row.width > t.column) row.width = t.column;
  } else if (mode == 1) {
    int end = t.column + 1 < row.width ? t.column + 1 : row.width;
    for (int i = 0; i < end; ++i) row.cells[i] = ScreenCell{};
  } else if (mode == 2) {
    row.width = 0;
  }
}

void clear_screen(Terminal& t) {
  ++t.generation;
  t.top = 0;
  t.cursor_row = nullptr;
  t.height = 0;
  move_to(t, 0, 0);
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
      if (count > 0 && params[0] == 2) clear_screen(t);
      break;
    case 'K': erase_in_line(t, count > 0 ? params[0] : 0); break;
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

// The terminal fed one byte at a time. A control sequence is ESC "[",
// parameter bytes (digits, ";" and the private markers 0x3C-0x3F),
// intermediate bytes, one final byte. A sequence broken by any other byte
// is dropped up to that byte, which is then shown as any other, and one
// broken by the end of the data is dropped, as a terminal drops it.
struct Parser {
  enum State { kText, kEscapeSeen, kSequence, kEnded } state = kText;
  int params[kMaxSequenceParameters] = {};
  int count = 0;
  int value = -1;  // -1: no digits yet
};

void text_byte(Terminal& t, Parser& p, unsigned char c) {
  switch (c) {
    case kCtrlZ: p.state = Parser::kEnded; break;
    case kEscape: p.state = Parser::kEscapeSeen; break;
    case '\n': new_line(t); break;
    case '\r': t.column = 0; break;
    case '\t':
      move_to(t, t.row, (t.column / kTabWidth + 1) * kTabWidth);
      reach(t, t.column);
      break;
    case '\b': move_to(t, t.row, t.column - 1); break;
    case '\a': break;
    default: put(t, c); break;
  }
}

void feed(Terminal& t, Parser& p, unsigned char c) {
  switch (p.state) {
    case Parser::kEnded: return;
    case Parser::kText: text_byte(t, p, c); return;
    case Parser::kEscapeSeen:
      if (c == '[') {
        p.state = Parser::kSequence;
        p.count = 0;
        p.value = -1;
        return;
      }
      p.state = Parser::kText;
      put(t, kEscape);  // an ESC that starts no sequence
      text_byte(t, p, c);
      return;
    case Parser::kSequence: break;
  }
  if (c >= '0' && c <= '9') {
    int digit = c - '0';
    p.value = p.value < 0 ? digit : p.value * 10 + digit;
    if (p.value > kMaxSequenceParameter) p.value = kMaxSequenceParameter;
  } else if (c == ';') {
    if (p.count < kMaxSequenceParameters) p.params[p.count++] = p.value;
    p.value = -1;
  } else if (c >= 0x3C && c <= 0x3F) {
    // Private markers: kept out of the parameters.
  } else if (c >= 0x20 && c <= 0x2F) {
    // Intermediate bytes: no sequence obeyed here has any.
  } else if (c >= 0x40 && c <= 0x7E) {
    if ((p.value >= 0 || p.count > 0) && p.count < kMaxSequenceParameters)
      p.params[p.count++] = p.value;
    p.state = Parser::kText;
    obey_sequence(t, c, p.params, p.count);
  } else {
    p.state = Parser::kText;
    text_byte(t, p, c);
  }
}

Screen finish(Terminal& t, Parser& p) {
  if (p.state == Parser::kEscapeSeen) put(t, kEscape);
  row_at(t, t.row);  // a last line end shows as the empty row after it
  Screen screen;
  screen.rows.resize(static_cast<size_t>(t.height));
  for (int r = 0; r < t.height; ++r) {
    const Row& row = row_at(t, r);
    screen.rows[static_cast<size_t>(r)].assign(row.cells, row.cells + row.width);
  }
  return screen;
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

std::string_view without_sauce(std::string_view bytes) {
  if (bytes.size() < kSauceRecordBytes) return bytes;
  size_t record = bytes.size() - kSauceRecordBytes;
  if (bytes.compare(record, 7, "SAUCE00") != 0) return bytes;
  // The number of comment lines is the record's byte 104.
  size_t lines = static_cast<unsigned char>(bytes[record + 104]);
  size_t block = 5 + lines * kSauceCommentLineBytes;
  if (lines > 0 && record >= block && bytes.compare(record - block, 5, "COMNT") == 0)
    record -= block;
  return bytes.substr(0, record);
}

Screen draw_screen(std::string_view bytes) {
  Terminal t;
  t.grid.reserve(kMaxScreenRows);
  Parser p;
  for (size_t pos = 0; pos < bytes.size() && p.state != Parser::kEnded; ++pos) {
    feed(t, p, static_cast<unsigned char>(bytes[pos]));
  }
  return finish(t, p);
}

Screen draw_bulletin(std::string_view file) {
  std::string_view bytes = without_sauce(file);
  Terminal t;
  t.grid.reserve(kMaxScreenRows);
  Parser p;
  for (size_t pos = 0; pos < bytes.size() && p.state != Parser::kEnded;) {
    size_t code = bytes[pos] == '@' ? bbs_code_at(bytes, pos) : 0;
    if (code > 0) {
      pos += code;
    } else {
      feed(t, p, static_cast<unsigned char>(bytes[pos++]));
    }
  }
  return finish(t, p);
}

std::string text_mode_cells(const Screen& screen) {
  std::string cells;
  cells.reserve(screen.rows.size() * kScreenColumns * 2);
  for (const std::vector<ScreenCell>& row : screen.rows) {
    for (size_t column = 0; column < static_cast<size_t>(kScreenColumns); ++column) {
      ScreenCell cell = column < row.size() ? row[column] : ScreenCell{};
      cells.push_back(static_cast<char>(cell.byte));
      cells.push_back(static_cast<char>((cell.background & 7) << 4 | (cell.foreground & 15)));
    }
  }
  return cells;
}

int screen_glyph(const ScreenCell& cell, const CodePage* page) {
  return page_glyph_to_unicode(page != nullptr ? *page : default_code_page(), cell.byte);
}

std::string screen_text(const Screen& screen) {
  std::string text;
  for (size_t r = 0; r < screen.rows.size(); ++r) {
    if (r > 0) text += '\n';
    for (const ScreenCell& cell : screen.rows[r])
      append_utf8(text, screen_glyph(cell, screen.page));
  }
  return text;
}
