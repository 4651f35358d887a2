#include "terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "caller_screen.h"

namespace {

// What reaches a terminal of text that qvdb prints as it is: the sequences
// that only draw pass, any other ESC and control byte shows as \xNN, so
// that the terminal reads the rest as text.
TEST(TerminalSafe, PassesOnlyTheSequencesThatDraw) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain text and UTF-8", "caf\u00e9 \u2500\ttab\r\nline\n",
       "caf\u00e9 \u2500\ttab\r\nline\n"},
      {"colours", "\x1b[0;1;31mred\x1b[m", "\x1b[0;1;31mred\x1b[m"},
      {"cursor moves and erasures",
       "\x1b[2A\x1b[B\x1b[3C\x1b[D\x1b[2E\x1b[1;1H\x1b[5;5f\x1b[s\x1b[u\x1b[2J\x1b[K",
       "\x1b[2A\x1b[B\x1b[3C\x1b[D\x1b[2E\x1b[1;1H\x1b[5;5f\x1b[s\x1b[u\x1b[2J\x1b[K"},
      {"backspace", "ab\bc", "ab\bc"},
      {"OSC 52, the clipboard", "\x1b]52;c;aGk=\x07", "\\x1B]52;c;aGk=\\x07"},
      {"a title", "\x1b]0;owned\x1b\\", "\\x1B]0;owned\\x1B\\"},
      {"DCS", "\x1bP$qm\x1b\\", "\\x1BP$qm\\x1B\\"},
      {"the cursor report", "\x1b[6n", "\\x1B[6n"},
      {"the title report", "\x1b[21t", "\\x1B[21t"},
      {"a private mode", "\x1b[?1049h", "\\x1B[?1049h"},
      {"an intermediate byte", "\x1b[0 q", "\\x1B[0 q"},
      {"a sequence cut short", "\x1b[12", "\\x1B[12"},
      {"a lone ESC at the end", "a\x1b", "a\\x1B"},
      {"a two-byte escape",
       "\x1b"
       "c",
       "\\x1B"
       "c"},
      {"other controls", std::string("\x07\x0c\x1a\x7f\x00", 5), "\\x07\\x0C\\x1A\\x7F\\x00"},
      {"a C1 control in UTF-8",
       "\xc2\x9b"
       "6n \xc2\x9d"
       "0;t\xc2\x9c",
       "\\xC2\\x9B6n \\xC2\\x9D0;t\\xC2\\x9C"},
      {"U+00A0 is no control", "\xc2\xa0", "\xc2\xa0"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_safe(c.text), c.shown) << c.what;
}

// A row for the terminal: an SGR sequence where the colours change from
// the terminal's own or from the cell before, a reset after the last run.
TEST(TerminalRow, ColoursEachRunOnce) {
  struct Case {
    const char* bulletin;
    std::string row;
  } cases[] = {
      {"plain", "plain"},
      {"\x1b[1;33;44mAB\x1b[0mC", "\x1b[0;93;44mAB\x1b[0mC"},
      {"A\x1b[31mB\x1b[41mC", "A\x1b[0;31;40mB\x1b[0;31;41mC\x1b[0m"},
      {"\x1b[38;5;100;48;5;3m\x01", "\x1b[0;38;5;100;43m\u263a\x1b[0m"},
      {"\x1b[38;2;1;2;3mx", "\x1b[0;38;2;1;2;3;40mx\x1b[0m"},
      {"\x1b[37;40mdefault", "default"},
  };
  for (const Case& c : cases) {
    Screen screen = draw_screen(c.bulletin);
    std::string row;
    append_terminal_row(row, screen, 0);
    EXPECT_EQ(row, c.row) << c.bulletin;
  }
}

}  // namespace
