// What a caller's 80-column screen shows of a bulletin. The BBS acts on its
// @-codes and the caller's ANSI terminal obeys the rest: colours, cursor
// moves, the screen clear. The result is a grid of cells that both qvdb
// html and qvdb preview -o draw, so the page and the picture show the same
// screen cell for cell.
#ifndef QVDB_CALLER_SCREEN_H
#define QVDB_CALLER_SCREEN_H

#include <string>
#include <string_view>
#include <vector>

#include "code_page.h"

constexpr int kScreenColumns = 80;
// The rows a bulletin can really use: a qrvn bulletin's text is at most
// 60,000 bytes, some 800 lines of prose. A line end on the last row
// scrolls the screen up, as a terminal does, so a longer bulletin shows
// its last 1,000 rows; a cursor move stops at the last row. The bound
// keeps drawing linear in the input with a fixed grid, whatever the input.
constexpr int kMaxScreenRows = 1000;
// Larger parameters of an escape sequence count as this.
constexpr int kMaxSequenceParameter = 9999;
// Parameters past this many in one sequence are ignored.
constexpr int kMaxSequenceParameters = 16;
// A SAUCE record: the 128 bytes at the end of a file that begin "SAUCE00"
// and describe it (title, author, size); drawing programs add it.
constexpr size_t kSauceRecordBytes = 128;
// Its comment block, when it has one: "COMNT" and 64 bytes a line.
constexpr size_t kSauceCommentLineBytes = 64;

// PC text-mode colours: 0-15 for a foreground (8-15 the bright ones that
// bold gives), 0-7 for a background.
constexpr unsigned char kDefaultForeground = 7;
constexpr unsigned char kDefaultBackground = 0;

struct ScreenCell {
  unsigned char byte = ' ';  // the CP437 character shown
  unsigned char foreground = kDefaultForeground;
  unsigned char background = kDefaultBackground;
};

// Each row holds the cells from column 0 up to the furthest one written or
// passed by the cursor; a cell never written is a blank in the default
// colours, as the cleared screen shows it. At most kMaxScreenRows rows.
struct Screen {
  std::vector<std::vector<ScreenCell>> rows;
  // The code page its bytes are drawn in; nullptr for code page 437.
  const CodePage* page = nullptr;
};

// The bulletin without the BBS's @CLS@, @MOREON@ and @MOREOFF@: the BBS acts
// on them and a caller never sees them.
std::string without_bbs_codes(const std::string& bytes);

// The file without its SAUCE record and the record's comment block, when
// it ends with one. The Ctrl-Z that should stand before them ends the data
// anyway; a record without it must not show as text either.
std::string_view without_sauce(std::string_view bytes);

// The screen after a caller's ANSI terminal has shown bytes (with the
// @-codes already taken out). CR LF and LF start a new line, CR returns to
// column 0, a write past column 80 wraps at once, and a Ctrl-Z ends the
// data as it does for DOS text. Escape sequences: SGR colours, bold and
// reverse video (ESC[...m), cursor moves (A B C D H f, s u), ESC[2J (clear
// and home) and ESC[K, ESC[1K and ESC[2K (erase to the end of the line, up
// to the cursor, the whole line); other sequences are consumed and ignored.
// Any other control byte and an ESC that starts no sequence are drawn as
// their CP437 glyphs.
Screen draw_screen(std::string_view bytes);

// The screen of a bulletin file as the BBS shows it: without its SAUCE
// record and its @-codes. The same as draw_screen(without_bbs_codes(...))
// of the file without its record, without a copy of the file.
Screen draw_bulletin(std::string_view file);

// The screen as a PC's text-mode memory holds it (and libansilove's binary
// screen format): for each cell its CP437 byte, then its attribute, the
// foreground in the low four bits and the background in the next three;
// 80 cells a row, blanks in the default colours past each row's end.
std::string text_mode_cells(const Screen& screen);

// The code point a screen cell shows.
int screen_glyph(const ScreenCell& cell, const CodePage* page = nullptr);

// The characters of the screen as UTF-8, its rows joined by line feeds: what
// a reader of the drawn screen sees, without the colours.
std::string screen_text(const Screen& screen);

#endif
