// What a caller's 80-column screen shows of a bulletin. The BBS acts on its
// @-codes and the caller's ANSI terminal obeys the rest: colours, cursor
// moves, the screen clear. The result is a grid of cells that a renderer
// draws (qvdb html); qvdb preview takes the @-codes out the same way.
#ifndef QVDB_CALLER_SCREEN_H
#define QVDB_CALLER_SCREEN_H

#include <string>
#include <vector>

constexpr int kScreenColumns = 80;
// The screen scrolls without end, like the picture of a whole bulletin;
// past this many rows (far beyond the largest bulletin) the last row is
// written over, so that a sequence moving the cursor down cannot grow the
// grid without bound.
constexpr int kMaxScreenRows = 65536;
// Larger parameters of an escape sequence count as this.
constexpr int kMaxSequenceParameter = 9999;
// Parameters past this many in one sequence are ignored.
constexpr int kMaxSequenceParameters = 16;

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
// colours, as the cleared screen shows it.
struct Screen {
  std::vector<std::vector<ScreenCell>> rows;
};

// The bulletin without the BBS's @CLS@, @MOREON@ and @MOREOFF@: the BBS acts
// on them and a caller never sees them.
std::string without_bbs_codes(const std::string& bytes);

// The screen after a caller's ANSI terminal has shown bytes (with the
// @-codes already taken out). CR LF and LF start a new line, CR returns to
// column 0, a write past column 80 wraps at once, and a Ctrl-Z ends the
// data as it does for DOS text. Escape sequences: SGR colours and bold
// (ESC[...m), cursor moves (A B C D H f, s u), ESC[2J (clear and home) and
// ESC[K; other sequences are consumed and ignored. Any other control byte
// and an ESC that starts no sequence are drawn as their CP437 glyphs.
Screen draw_screen(const std::string& bytes);

// The code point a screen cell shows.
int screen_glyph(const ScreenCell& cell);

// The characters of the screen as UTF-8, its rows joined by line feeds: what
// a reader of the drawn screen sees, without the colours.
std::string screen_text(const Screen& screen);

#endif
