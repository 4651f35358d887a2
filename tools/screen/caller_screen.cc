#include "caller_screen.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "bbs_codes.h"
#include "code_page.h"
#include "dos_stream.h"

namespace {

constexpr const char* kBbsCodes[] = {kClearCode, kMoreOnCode, kMoreOffCode};
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBell = 0x07;
constexpr int kTabWidth = 8;
constexpr ScreenColour kBright = 8;
// ANSI colour n (30 + n, 40 + n) is PC colour kPcColour[n].
constexpr unsigned char kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The VGA text mode's colours.
constexpr uint32_t kVgaRgb[16] = {
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
};
// The six levels of each primary in the 256-colour cube.
constexpr uint32_t kCubeLevel[6] = {0x00, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
constexpr int kCubeStart = 16;
constexpr int kGreyStart = 232;
// Moving rows for insert and delete line and for a scroll region costs the
// rows moved: together they may move a full screen's rows once for each of
// its rows, and this many rows for each input byte, which no real screen
// comes near; a move past that is not made, so that no input makes the
// drawing quadratic.
constexpr size_t kRowMovesPerInputByte = 4;

// Length of the @-code that starts at pos, or 0.
size_t bbs_code_at(std::string_view bytes, size_t pos) {
  for (const char* code : kBbsCodes) {
    size_t length = std::strlen(code);
    if (bytes.compare(pos, length, code) == 0) return length;
  }
  return 0;
}

// The 256-colour palette's colour n (16-255) in 0xRRGGBB.
uint32_t palette_rgb(int n) {
  if (n >= kGreyStart) {
    uint32_t grey = static_cast<uint32_t>(8 + (n - kGreyStart) * 10);
    return grey << 16 | grey << 8 | grey;
  }
  int cube = n - kCubeStart;
  return kCubeLevel[cube / 36] << 16 | kCubeLevel[cube / 6 % 6] << 8 | kCubeLevel[cube % 6];
}

// The cube's level nearest to a primary's value.
int nearest_level(uint32_t value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    uint32_t d = value > kCubeLevel[i] ? value - kCubeLevel[i] : kCubeLevel[i] - value;
    uint32_t b = value > kCubeLevel[best] ? value - kCubeLevel[best] : kCubeLevel[best] - value;
    if (d < b) best = i;
  }
  return best;
}

// One row of the grid. A row whose generation is not the screen's was
// cleared since it was last written, and holds no cells.
struct Row {
  uint64_t generation = 0;
  std::vector<ScreenCell> cells;
};

// The grid is a ring of at most bound rows, made as the cursor first
// reaches them: scrolling moves its top, and a clear starts a new
// generation, so that neither costs more than the row it makes. Each row
// holds only the cells up to its width.
struct Terminal {
  std::vector<Row> grid;
  int bound = kMaxScreenRows;
  int top = 0;     // the grid row shown as screen row 0
  int height = 0;  // screen rows in the picture
  uint64_t generation = 1;
  int row = 0;
  int column = 0;
  int saved_row = 0;
  int saved_column = 0;
  // The scroll region's first and last rows; -1 for none, when the region
  // is the whole screen.
  int region_top = -1;
  int region_bottom = -1;
  size_t row_moves_left = 0;
  size_t cells_left = 0;
  bool full = false;                         // the cells reached their bound: the drawing ends
  ScreenColour colour = kDefaultForeground;  // the ink before bold
  bool bold = false;
  bool reverse = false;
  ScreenColour background = kDefaultBackground;
  std::vector<uint32_t> rgb;
  std::unordered_map<uint32_t, ScreenColour> rgb_index;
  // The cursor's row while neither the cursor's row, the top nor the
  // generation changes, and no row moves.
  Row* cursor_row = nullptr;
  int cursor_row_number = -1;
};

// The colour that shows 0xRRGGBB: one of the screen's own while there is
// room for another, then the nearest colour of the cube.
ScreenColour rgb_colour(Terminal& t, uint32_t rgb) {
  auto found = t.rgb_index.find(rgb);
  if (found != t.rgb_index.end()) return found->second;
  if (t.rgb.size() >= kMaxRgbColours) {
    int r = nearest_level(rgb >> 16), g = nearest_level(rgb >> 8 & 0xff),
        b = nearest_level(rgb & 0xff);
    return static_cast<ScreenColour>(kCubeStart + 36 * r + 6 * g + b);
  }
  ScreenColour colour = static_cast<ScreenColour>(kFirstRgbColour + t.rgb.size());
  t.rgb.push_back(rgb);
  t.rgb_index.emplace(rgb, colour);
  return colour;
}

// The grid row that holds screen row r: the ring's index past its end
// wraps to its start.
size_t ring_index(const Terminal& t, int r) {
  int ring = t.top + r;  // both below t.bound
  return static_cast<size_t>(ring < t.bound ? ring : ring - t.bound);
}

// Screen row r, cleared if it was cleared since it was last written; it
// is part of the picture from now on.
Row& row_at(Terminal& t, int r) {
  size_t index = ring_index(t, r);
  if (t.grid.size() <= index) t.grid.resize(index + 1);
  Row& row = t.grid[index];
  if (row.generation != t.generation) {
    row.generation = t.generation;
    row.cells.clear();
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

// True when row may grow to size cells, which are counted as made; false,
// and the drawing ends, when they would pass the screen's bound.
bool room_for(Terminal& t, Row& row, size_t size) {
  if (size <= row.cells.size()) return true;
  size_t growth = size - row.cells.size();
  if (growth > t.cells_left) {
    t.full = true;
    return false;
  }
  t.cells_left -= growth;
  // A row never holds more than the screen's columns: its capacity grows
  // as a vector's does, up to them and no further.
  if (size > row.cells.capacity()) {
    size_t capacity = std::max(size, 2 * row.cells.capacity());
    row.cells.reserve(capacity < kScreenColumns ? capacity : kScreenColumns);
  }
  return true;
}

// The cursor's row reaches at least to column; passed cells are blanks.
Row& reach(Terminal& t, int column) {
  Row& row = cursor_row(t);
  size_t size = static_cast<size_t>(column);
  if (row.cells.size() < size && room_for(t, row, size)) row.cells.resize(size);
  return row;
}

void move_to(Terminal& t, int row, int column) {
  t.row = row < 0 ? 0 : row >= t.bound ? t.bound - 1 : row;
  t.column = column < 0 ? 0 : column >= kScreenColumns ? kScreenColumns - 1 : column;
}

// The cell that put would write for byte.
ScreenCell drawn_cell(const Terminal& t, unsigned char byte) {
  ScreenColour ink = t.reverse ? t.background : t.colour;
  ScreenCell cell;
  cell.byte = byte;
  cell.foreground = static_cast<ScreenColour>(ink + (t.bold && ink < kBright ? kBright : 0));
  cell.background = t.reverse ? t.colour : t.background;
  return cell;
}

// What an erasure leaves: a blank in the current colours.
ScreenCell erased_cell(const Terminal& t) { return drawn_cell(t, ' '); }

bool is_default(const ScreenCell& cell) {
  return cell.foreground == kDefaultForeground && cell.background == kDefaultBackground;
}

void empty_row(Row& row) { row.cells.clear(); }

// Rows first..last (screen rows, last at most the picture's last row)
// move by count: up when count is positive, the first count rows leaving
// and blank ones coming in at the bottom, down when it is negative. False,
// with nothing moved, when the moves would pass the budget.
bool move_rows(Terminal& t, int first, int last, int count) {
  if (first > last) return true;
  size_t span = static_cast<size_t>(last - first + 1);
  if (span > t.row_moves_left) return false;
  t.row_moves_left -= span;
  for (int r = first; r <= last; ++r) row_at(t, r);  // every row of the region current
  int shift = count < 0 ? -count : count;
  if (shift > last - first + 1) shift = last - first + 1;
  if (count > 0) {
    for (int r = first; r + shift <= last; ++r)
      std::swap(t.grid[ring_index(t, r)], t.grid[ring_index(t, r + shift)]);
    for (int r = last - shift + 1; r <= last; ++r) empty_row(t.grid[ring_index(t, r)]);
  } else {
    for (int r = last; r - shift >= first; --r)
      std::swap(t.grid[ring_index(t, r)], t.grid[ring_index(t, r - shift)]);
    for (int r = first; r < first + shift; ++r) empty_row(t.grid[ring_index(t, r)]);
  }
  t.cursor_row = nullptr;
  return true;
}

bool in_region(const Terminal& t) {
  return t.region_top >= 0 && t.row >= t.region_top && t.row <= t.region_bottom;
}

// A line end on the scroll region's last row scrolls the region; one on
// the screen's last row scrolls the screen: the top row leaves it and its
// grid row comes back as the empty last one.
void new_line(Terminal& t) {
  t.column = 0;
  if (t.region_top >= 0 && t.row == t.region_bottom) {
    move_rows(t, t.region_top, t.region_bottom, 1);
    return;
  }
  if (t.row < t.bound - 1) {
    ++t.row;
    return;
  }
  row_at(t, 0).cells.clear();
  int ring = t.top + 1;
  t.top = ring < t.bound ? ring : 0;
  t.cursor_row = nullptr;
  t.height = t.bound;
}

void put(Terminal& t, unsigned char byte) {
  Row& row = reach(t, t.column + 1);
  if (t.full) return;
  row.cells[static_cast<size_t>(t.column)] = drawn_cell(t, byte);
  if (++t.column == kScreenColumns) new_line(t);
}

void reset_colours(Terminal& t) {
  t.colour = kDefaultForeground;
  t.bold = false;
  t.reverse = false;
  t.background = kDefaultBackground;
}

// The 256-colour palette's colour n as a screen colour: its first 16 are
// the ANSI colours, in their own order.
ScreenColour palette_colour(int n) {
  if (n < 8) return kPcColour[n];
  if (n < 16) return static_cast<ScreenColour>(kPcColour[n - 8] + kBright);
  return static_cast<ScreenColour>(n);
}

int channel(int value) { return value < 0 ? 0 : value > 255 ? 255 : value; }

uint32_t rgb_of(int r, int g, int b) {
  return static_cast<uint32_t>(channel(r)) << 16 | static_cast<uint32_t>(channel(g)) << 8 |
         static_cast<uint32_t>(channel(b));
}

// 38 and 48 take the next parameters: 5;n or 2;r;g;b. The number of
// parameters used, or 0 when they are not there (38 alone then changes
// nothing).
int extended_colour(Terminal& t, const int* params, int count, int i, ScreenColour& colour) {
  if (i + 2 < count && params[i + 1] == 5) {
    int n = params[i + 2] < 0 ? 0 : params[i + 2];
    if (n > 255) return 2;
    colour = palette_colour(n);
    return 2;
  }
  if (i + 4 < count && params[i + 1] == 2) {
    colour = rgb_colour(t, rgb_of(params[i + 2], params[i + 3], params[i + 4]));
    return 4;
  }
  return 0;
}

// The colour parameters of a DOS ANSI driver: 0 (reset), 1 (bold), 7
// (reverse video: the colour on the background's colour, bold still
// brightening the ink), 30-37 and 40-47; and those that today's editors
// write: 39 and 49 (the default ink and background), 90-97 and 100-107
// (the bright colours), 38 and 48 (a colour of the 256-colour palette or a
// 24-bit one). The others (blink, 22, 27 ...) change nothing here, as in
// the driver. ESC[m and a missing parameter mean 0, and bold and reverse
// stay on until a reset.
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
    } else if (p >= 90 && p <= 97) {
      t.colour = static_cast<ScreenColour>(kPcColour[p - 90] + kBright);
    } else if (p >= 100 && p <= 107) {
      t.background = static_cast<ScreenColour>(kPcColour[p - 100] + kBright);
    } else if (p == 39) {
      t.colour = kDefaultForeground;
    } else if (p == 49) {
      t.background = kDefaultBackground;
    } else if (p == 38) {
      i += extended_colour(t, params, count, i, t.colour);
    } else if (p == 48) {
      i += extended_colour(t, params, count, i, t.background);
    }
  }
}

// A missing parameter (-1) or 0 counts as 1 for the cursor moves.
int count_of(const int* params, int count, int i) {
  return i < count && params[i] > 0 ? params[i] : 1;
}

// ESC[K and ESC[0K erase from the cursor to the end of the line, ESC[1K
// from the start of the line to the cursor, ESC[2K the whole line; the
// cursor stays. Erased cells are blanks in the current colours; in the
// default ones they are the cleared screen's, and the row ends where its
// last other cell does.
void erase_in_line(Terminal& t, int mode) {
  Row& row = cursor_row(t);
  ScreenCell blank = erased_cell(t);
  bool plain = is_default(blank);
  size_t column = static_cast<size_t>(t.column);
  size_t width = row.cells.size();
  if (mode <= 0) {
    if (plain) {
      if (width > column) row.cells.resize(column);
    } else if (room_for(t, row, kScreenColumns)) {
      row.cells.resize(kScreenColumns);
      std::fill(row.cells.begin() + t.column, row.cells.end(), blank);
    }
  } else if (mode == 1) {
    size_t end = column + 1;
    if (plain && end > width) end = width;
    if (!room_for(t, row, end)) return;
    if (row.cells.size() < end) row.cells.resize(end);
    std::fill(row.cells.begin(), row.cells.begin() + static_cast<long>(end),
              plain ? ScreenCell{} : blank);
  } else if (mode == 2) {
    if (plain) {
      row.cells.clear();
    } else if (room_for(t, row, kScreenColumns)) {
      row.cells.assign(kScreenColumns, blank);
    }
  }
}

// ESC[n@ inserts n blanks at the cursor, the cells after it moving right
// and off the row's end; ESC[nP deletes n cells, those after moving left.
// The blanks are in the current colours, as an erasure's.
void insert_characters(Terminal& t, int n) {
  Row& row = cursor_row(t);
  ScreenCell blank = erased_cell(t);
  size_t column = static_cast<size_t>(t.column);
  if (row.cells.size() <= column && is_default(blank)) return;
  size_t room = kScreenColumns - column;
  size_t count = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
  size_t old_width = std::max(row.cells.size(), column);
  size_t width = std::min(old_width + count, static_cast<size_t>(kScreenColumns));
  if (!room_for(t, row, width)) return;
  row.cells.resize(width);
  // The cells from the cursor on move right by count, those past the
  // row's end leave it, and count blanks fill the gap.
  std::copy_backward(row.cells.begin() + t.column,
                     row.cells.begin() + static_cast<long>(width - count), row.cells.end());
  std::fill(row.cells.begin() + t.column, row.cells.begin() + t.column + static_cast<long>(count),
            blank);
}

void delete_characters(Terminal& t, int n) {
  Row& row = cursor_row(t);
  ScreenCell blank = erased_cell(t);
  size_t column = static_cast<size_t>(t.column);
  size_t room = kScreenColumns - column;
  size_t count = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
  if (row.cells.size() > column) {
    size_t gone = std::min(count, row.cells.size() - column);
    row.cells.erase(row.cells.begin() + t.column,
                    row.cells.begin() + t.column + static_cast<long>(gone));
  }
  // The count cells that come in at the row's end are blanks in the
  // current colours; those between the row's end and them stay blank.
  if (!is_default(blank) && room_for(t, row, kScreenColumns)) {
    if (row.cells.size() < kScreenColumns - count) row.cells.resize(kScreenColumns - count);
    row.cells.resize(kScreenColumns, blank);
  }
}

// The last row that insert and delete line move: the scroll region's
// last when the cursor is in it; otherwise the picture's last row, and
// for an insertion the rows it pushes below it, up to the screen's last.
int lines_bottom(const Terminal& t, int inserted) {
  if (in_region(t)) return t.region_bottom;
  int last = (t.height - 1 > t.row ? t.height - 1 : t.row) + inserted;
  return last < t.bound ? last : t.bound - 1;
}

// ESC[nL inserts n empty lines at the cursor's row, the rows below moving
// down (and off the bottom); ESC[nM deletes n, those below moving up. The
// cursor goes to column 0. Outside a scroll region the rows below the
// picture are the empty rows of the screen.
void insert_lines(Terminal& t, int n, bool insert) {
  if (t.region_top >= 0 && !in_region(t)) return;
  if (move_rows(t, t.row, lines_bottom(t, insert ? n : 0), insert ? -n : n)) t.column = 0;
}

// ESC[top;bottom r sets the scroll region (rows counted from 1, the
// bottom the last row by default); ESC[r or one that is not at least two
// rows clears it. The cursor goes home.
void set_scroll_region(Terminal& t, const int* params, int count) {
  int first = count_of(params, count, 0) - 1;
  int last = count > 1 && params[1] > 0 ? params[1] - 1 : t.bound - 1;
  if (last >= t.bound) last = t.bound - 1;
  if (count == 0 || last <= first) {
    t.region_top = t.region_bottom = -1;
  } else {
    t.region_top = first;
    t.region_bottom = last;
  }
  move_to(t, 0, 0);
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
    case 't':
      // ESC[0;r;g;bt sets the background and ESC[1;r;g;bt the ink to a
      // 24-bit colour, as art editors write them; any other form is a
      // terminal's window request and changes nothing here.
      if (count == 4 && (params[0] == 0 || params[0] == 1)) {
        ScreenColour colour = rgb_colour(t, rgb_of(params[1], params[2], params[3]));
        (params[0] == 0 ? t.background : t.colour) = colour;
      }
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
    case 'E': move_to(t, t.row + n, 0); break;
    case 'I':
      move_to(t, t.row, (t.column / kTabWidth + n) * kTabWidth);
      reach(t, t.column);
      break;
    case 'H':
    case 'f':
      move_to(t, n - 1, count_of(params, count, 1) - 1);
      break;
    case 'J':
      if (count > 0 && params[0] == 2) clear_screen(t);
      break;
    case 'K': erase_in_line(t, count > 0 ? params[0] : 0); break;
    case '@': insert_characters(t, n); break;
    case 'P': delete_characters(t, n); break;
    case 'L': insert_lines(t, n, true); break;
    case 'M': insert_lines(t, n, false); break;
    case 'r': set_scroll_region(t, params, count); break;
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
// parameter bytes (digits, ";" or ":" between them, and the private
// markers 0x3C-0x3F), intermediate bytes, one final byte. A sequence
// broken by any other byte is dropped up to that byte, which is then shown
// as any other, and one broken by the end of the data is dropped, as a
// terminal drops it. A string (ESC P, ESC ], ESC X, ESC ^, ESC _) runs to
// ESC \ or BEL, and an ESC in it that starts anything else ends it there.
struct Parser {
  enum State { kText, kEscapeSeen, kSequence, kString, kStringEscape, kEnded } state = kText;
  int params[kMaxSequenceParameters] = {};
  int count = 0;
  int value = -1;  // -1: no digits yet
};

bool starts_string(unsigned char c) {
  return c == 'P' || c == ']' || c == 'X' || c == '^' || c == '_';
}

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
    case kBell: break;
    default: put(t, c); break;
  }
}

void feed(Terminal& t, Parser& p, unsigned char c);

void escape_byte(Terminal& t, Parser& p, unsigned char c) {
  if (c == '[') {
    p.state = Parser::kSequence;
    p.count = 0;
    p.value = -1;
  } else if (starts_string(c)) {
    p.state = Parser::kString;
  } else {
    p.state = Parser::kText;
    put(t, kEscape);  // an ESC that starts no sequence
    text_byte(t, p, c);
  }
}

void string_byte(Parser& p, unsigned char c) {
  if (c == kCtrlZ) {
    p.state = Parser::kEnded;
  } else if (p.state == Parser::kStringEscape) {
    p.state = c == '\\' ? Parser::kText : Parser::kEscapeSeen;
  } else if (c == kBell) {
    p.state = Parser::kText;
  } else if (c == kEscape) {
    p.state = Parser::kStringEscape;
  }
}

void feed(Terminal& t, Parser& p, unsigned char c) {
  switch (p.state) {
    case Parser::kEnded: return;
    case Parser::kText: text_byte(t, p, c); return;
    case Parser::kEscapeSeen: escape_byte(t, p, c); return;
    case Parser::kString: string_byte(p, c); return;
    case Parser::kStringEscape:
      string_byte(p, c);
      // ESC \ ended the string; an ESC before anything else starts it.
      if (p.state == Parser::kEscapeSeen && c != '\\') escape_byte(t, p, c);
      return;
    case Parser::kSequence: break;
  }
  if (c >= '0' && c <= '9') {
    int digit = c - '0';
    p.value = p.value < 0 ? digit : p.value * 10 + digit;
    if (p.value > kMaxSequenceParameter) p.value = kMaxSequenceParameter;
  } else if (c == ';' || c == ':') {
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

void start(Terminal& t, size_t input_bytes) {
  t.bound = screen_row_bound(input_bytes);
  t.row_moves_left =
      static_cast<size_t>(kMaxScreenRows) * kMaxScreenRows + input_bytes * kRowMovesPerInputByte;
  t.cells_left =
      static_cast<size_t>(kMaxScreenRows) * kScreenColumns + input_bytes * kScreenCellsPerInputByte;
}

Screen finish(Terminal& t, Parser& p) {
  if (p.state == Parser::kEscapeSeen && !t.full) put(t, kEscape);
  row_at(t, t.row);  // a last line end shows as the empty row after it
  Screen screen;
  screen.rows.resize(static_cast<size_t>(t.height));
  for (int r = 0; r < t.height; ++r) {
    Row& row = row_at(t, r);
    screen.rows[static_cast<size_t>(r)] = std::move(row.cells);
  }
  screen.rgb = std::move(t.rgb);
  return screen;
}

}  // namespace

int screen_row_bound(size_t bytes) {
  size_t rows = bytes / kInputBytesPerScreenRow;
  // qvdb reads at most 16 MiB; the bound stays an int for any input.
  constexpr size_t kMost = static_cast<size_t>(1) << 30;
  if (rows > kMost) rows = kMost;
  return rows > static_cast<size_t>(kMaxScreenRows) ? static_cast<int>(rows) : kMaxScreenRows;
}

uint32_t screen_colour_rgb(const Screen& screen, ScreenColour colour) {
  if (colour < 16) return kVgaRgb[colour];
  if (colour < kPaletteColours) return palette_rgb(colour);
  size_t index = static_cast<size_t>(colour - kFirstRgbColour);
  return index < screen.rgb.size() ? screen.rgb[index] : 0;
}

bool screen_has_pc_colours_only(const Screen& screen) {
  for (const std::vector<ScreenCell>& row : screen.rows) {
    for (const ScreenCell& cell : row) {
      if (cell.foreground > 15 || cell.background > 7) return false;
    }
  }
  return true;
}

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
  start(t, bytes.size());
  Parser p;
  for (size_t pos = 0; pos < bytes.size() && p.state != Parser::kEnded && !t.full; ++pos) {
    feed(t, p, static_cast<unsigned char>(bytes[pos]));
  }
  return finish(t, p);
}

Screen draw_bulletin(std::string_view file) {
  std::string_view bytes = without_sauce(file);
  Terminal t;
  start(t, bytes.size());
  Parser p;
  for (size_t pos = 0; pos < bytes.size() && p.state != Parser::kEnded && !t.full;) {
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

namespace {

void append_rgb(std::string& out, uint32_t rgb) {
  out.push_back('\0');  // the format's colours are four bytes, the first unused
  out.push_back(static_cast<char>(rgb >> 16 & 0xff));
  out.push_back(static_cast<char>(rgb >> 8 & 0xff));
  out.push_back(static_cast<char>(rgb & 0xff));
}

// The format's command bytes, which it cannot draw as characters.
unsigned char tundra_byte(unsigned char byte) {
  switch (byte) {
    case 1:
    case 2: return 0x09;
    case 4: return 0x03;
    case 6: return 0x05;
    default: return byte;
  }
}

}  // namespace

std::string tundra_cells(const Screen& screen) {
  constexpr unsigned char kBothColours = 6;
  std::string cells = "\x18TUNDRA24";
  cells.reserve(cells.size() + screen.rows.size() * kScreenColumns * 10);
  for (const std::vector<ScreenCell>& row : screen.rows) {
    for (size_t column = 0; column < static_cast<size_t>(kScreenColumns); ++column) {
      ScreenCell cell = column < row.size() ? row[column] : ScreenCell{};
      cells.push_back(static_cast<char>(kBothColours));
      cells.push_back(static_cast<char>(tundra_byte(cell.byte)));
      append_rgb(cells, screen_colour_rgb(screen, cell.foreground));
      append_rgb(cells, screen_colour_rgb(screen, cell.background));
    }
  }
  return cells;
}

int screen_glyph(const ScreenCell& cell, const CodePage* page) {
  return page_glyph_to_unicode(page != nullptr ? *page : default_code_page(), cell.byte);
}
