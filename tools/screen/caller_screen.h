// What a caller's 80-column screen shows of a bulletin. The BBS acts on its
// @-codes and the caller's ANSI terminal obeys the rest: colours, cursor
// moves, the screen clear. The result is a grid of cells that both qvdb
// html and qvdb preview -o draw, so the page and the picture show the same
// screen cell for cell.
#ifndef QVDB_CALLER_SCREEN_H
#define QVDB_CALLER_SCREEN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"

constexpr int kScreenColumns = 80;
// The rows a screen keeps at the least. A line end on the screen's last row
// scrolls it up, as a terminal does, and a cursor move stops at the last
// row. A longer file may use more: one row for each kInputBytesPerScreenRow
// bytes of it (screen_row_bound), so that real art of any height keeps every
// row (a row of art takes 24 bytes or more, a line of prose more), while
// what the screen holds stays a fixed share of the input, whatever it is.
constexpr int kMaxScreenRows = 1000;
constexpr size_t kInputBytesPerScreenRow = 16;
// The cells a screen may make: a full screen of kMaxScreenRows rows, and
// this many for each input byte. Real art makes at most one cell for each
// of its bytes (a colour sequence takes several bytes a cell, a cursor
// move passes a few blanks); a cursor move or an erasure in colour can make
// 80 for a few bytes. Once the cells would pass the bound the drawing ends
// there, so that the screen's memory stays a few bytes for each input
// byte, whatever the input holds.
constexpr size_t kScreenCellsPerInputByte = 2;
// Larger parameters of an escape sequence count as this.
constexpr int kMaxSequenceParameter = 9999;
// Parameters past this many in one sequence are ignored.
constexpr int kMaxSequenceParameters = 16;
// A SAUCE record: the 128 bytes at the end of a file that begin "SAUCE00"
// and describe it (title, author, size); drawing programs add it.
constexpr size_t kSauceRecordBytes = 128;
// Its comment block, when it has one: "COMNT" and 64 bytes a line.
constexpr size_t kSauceCommentLineBytes = 64;

// A cell's colour. 0-15 are the PC text-mode colours (8-15 the bright ones
// that bold gives); 16-255 the rest of the 256-colour palette that
// ESC[38;5;n m and ESC[48;5;n m choose (a 6x6x6 cube, then 24 greys); from
// kFirstRgbColour on, the screen's own 24-bit colours, Screen::rgb[colour -
// kFirstRgbColour]. A screen that uses none beyond the PC's has cells in
// 0-15 on 0-7 only, as ever.
using ScreenColour = uint16_t;
constexpr ScreenColour kPaletteColours = 256;
constexpr ScreenColour kFirstRgbColour = kPaletteColours;
// The 24-bit colours one screen keeps; a further one is drawn in the
// nearest colour of the 256-colour cube.
constexpr size_t kMaxRgbColours = 65536 - kFirstRgbColour;

constexpr ScreenColour kDefaultForeground = 7;
constexpr ScreenColour kDefaultBackground = 0;

struct ScreenCell {
  unsigned char byte = ' ';  // the CP437 character shown
  ScreenColour foreground = kDefaultForeground;
  ScreenColour background = kDefaultBackground;
};

// Each row holds the cells from column 0 up to the furthest one written or
// passed by the cursor; a cell never written is a blank in the default
// colours, as the cleared screen shows it. At most screen_row_bound(size of
// the input) rows.
struct Screen {
  std::vector<std::vector<ScreenCell>> rows;
  std::vector<uint32_t> rgb = {};  // 0xRRGGBB of each 24-bit colour the cells use
  // The code page its bytes are drawn in; nullptr for code page 437.
  const CodePage* page = nullptr;
};

// The rows a screen drawn from bytes bytes of input may have.
int screen_row_bound(size_t bytes);

// The 0xRRGGBB a colour of the screen shows: the PC's VGA colours for 0-15,
// the usual 256-colour palette for 16-255.
uint32_t screen_colour_rgb(const Screen& screen, ScreenColour colour);

// True when every cell is in the PC's colours, 0-15 on 0-7: what a PC's
// text-mode memory can hold.
bool screen_has_pc_colours_only(const Screen& screen);

// The bulletin without the BBS's @CLS@, @MOREON@ and @MOREOFF@: the BBS acts
// on them and a caller never sees them.
std::string without_bbs_codes(const std::string& bytes);

// The file without its SAUCE record and the record's comment block, when
// it ends with one. The Ctrl-Z that should stand before them ends the data
// anyway; a record without it must not show as text either.
std::string_view without_sauce(std::string_view bytes);

// The screen after a caller's ANSI terminal has shown bytes (with the
// @-codes already taken out), with the rules of a DOS ANSI driver where
// they differ from a VT terminal's: CR LF and LF start a new line, CR
// returns to column 0, a write in column 80 wraps at once (there is no
// pending wrap), a Ctrl-Z ends the data as it does for DOS text, and an
// ESC that starts no control sequence or string is drawn, as is any
// control byte the driver does not obey. Control sequences: colours (SGR:
// 0, 1 bold, 7 reverse, 30-37, 40-47, 39, 49, bright 90-97 and 100-107,
// 38;5;n and 48;5;n, 38;2;r;g;b and 48;2;r;g;b, and the 24-bit ESC[0;r;g;bt
// for the background and ESC[1;r;g;bt for the ink that art editors write),
// cursor moves (A B C D E H f, I the next tab stops, s u), ESC[2J (clear
// and home), ESC[K, ESC[1K and ESC[2K (erased in the current colours),
// insert and delete character (@ P) and line (L M), and the scroll region
// (r); other sequences are consumed and ignored. The strings of DCS, OSC,
// SOS, PM and APC (ESC P, ESC ], ESC X, ESC ^, ESC _) are skipped whole,
// up to ESC \ or BEL.
Screen draw_screen(std::string_view bytes);

// The screen of a bulletin file as the BBS shows it: without its SAUCE
// record and its @-codes. The same as draw_screen(without_bbs_codes(...))
// of the file without its record, without a copy of the file.
Screen draw_bulletin(std::string_view file);

// The most rows a picture of the screen shows (16 pixels each): its first
// ones. Real art thousands of rows tall fits; the page shows every row.
// libpng refuses pictures past a million pixels high, and libansilove
// holds the whole picture in memory, 4 bytes a pixel for 24-bit colours.
constexpr size_t kMaxPictureRows = 5000;

// The screen as a PC's text-mode memory holds it (and libansilove's binary
// screen format): for each cell its CP437 byte, then its attribute, the
// foreground in the low four bits and the background in the next three;
// 80 cells a row, blanks in the default colours past each row's end. A
// colour beyond the PC's counts as its low bits there: draw such a screen
// with tundra_cells.
std::string text_mode_cells(const Screen& screen);

// The screen in TundraDraw's 24-bit format, as libansilove reads it: the
// header, then each cell of 80 a row as its two colours and its byte (the
// format cannot hold the bytes 1, 2, 4 and 6, which show their nearest
// glyph in it: 0x01 and 0x02 as 0x09, 0x04 as 0x03, 0x06 as 0x05).
std::string tundra_cells(const Screen& screen);

// The code point a screen cell shows.
int screen_glyph(const ScreenCell& cell, const CodePage* page = nullptr);

#endif
