#include "caller_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each cell's foreground (hex digit) and background, rows joined by "|".
std::string colours_of(const Screen& screen) {
  std::string out;
  for (size_t r = 0; r < screen.rows.size(); ++r) {
    if (r > 0) out += '|';
    for (const ScreenCell& cell : screen.rows[r]) {
      out += "0123456789abcdef"[cell.foreground & 15];
      out += static_cast<char>('0' + cell.background);
    }
  }
  return out;
}

TEST(CallerScreen, ObeysTheTerminalAsACallersScreenDoes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
    std::string colours;  // "" when only the text matters
  } cases[] = {
      {"line ends", "ab\r\ncd\nx", "ab\ncd\nx", "7070|7070|70"},
      {"a last line end leaves an empty row", "ab\r\n", "ab\n", "7070|"},
      {"colours and bold", "\x1b[1;33;44mA\x1b[0mB\x1b[0;36;41mC", "ABC", "e17034"},
      {"bold stays on until a reset", "\x1b[1;31mA\x1b[34mB\x1b[22mC", "ABC", "c09090"},
      {"ESC[m resets", "\x1b[1;31;42mA\x1b[mB", "AB", "c270"},
      {"a missing parameter is a reset", "\x1b[1;31mA\x1b[;32mB", "AB", "c020"},
      {"unknown parameters change nothing", "\x1b[1;35m\x1b[5;7;38;99mA", "A", "d0"},
      {"cursor forward passes blanks", "\x1b[44m\x1b[3CA\x1b[2C", "   A  ", "707070717070"},
      {"cursor forward stops at the last column", "\x1b[200CA", std::string(79, ' ') + "A\n", ""},
      {"a write past column 80 wraps", std::string(81, 'x'), std::string(80, 'x') + "\nx", ""},
      {"a full line then a line end", std::string(80, 'x') + "\r\ny", std::string(80, 'x') + "\n\ny", ""},
      {"the screen clear", "old\r\nrows\x1b[1;31m\x1b[2Jnew", "new", "c0c0c0"},
      {"other erasures clear nothing", "ab\x1b[J\x1b[1Jc", "abc", ""},
      {"erase to the end of the line", "abcdef\x1b[3D\x1b[K", "abc", ""},
      {"the trailer", "x\r\n\x1b[0m255D", "x\n255D", "70|70707070"},
      {"Ctrl-Z ends the data", "ab\x1a" "cd", "ab", ""},
      {"a lone ESC is drawn", "a\x1b" "b\x1b", "a\u2190b\u2190", ""},
      {"a broken sequence is dropped up to the byte that breaks it", "\x1b[12\x01x\x1b[1;3", "\u263ax", ""},
      {"control bytes are drawn", std::string("\x01\x7f\x00\x1a", 3), "\u263a\u2302 ", ""},
      {"CR returns to column 0", "abc\rX", "Xbc", ""},
      {"tab stops every 8 columns", "a\tb\t", "a       b       ", ""},
      {"backspace and bell", "ab\bX\a\bY", "aY", ""},
      {"cursor position", "\x1b[2;3HX\x1b[HY\x1b[1;1fZ", "Z\n  X", ""},
      {"cursor up and down", "a\r\nb\x1b[AX\x1b[2BY", "aX\nb\n  Y", ""},
      {"save and restore", "ab\x1b[s\r\ncd\x1b[uX", "abX\ncd", ""},
      {"private and intermediate bytes", "\x1b[?7hA\x1b[1 qB", "AB", ""},
      {"CP437", "caf\x82 \xc4\xda\xb0\xdb\xff", "caf\u00e9 \u2500\u250c\u2591\u2588\u00a0", ""},
      {"nothing", "", "", ""},
  };
  for (const Case& c : cases) {
    Screen screen = draw_screen(c.bytes);
    EXPECT_EQ(screen_text(screen), c.text) << c.what;
    if (!c.colours.empty()) {
      EXPECT_EQ(colours_of(screen), c.colours) << c.what;
    }
    for (const auto& row : screen.rows) EXPECT_LE(row.size(), static_cast<size_t>(kScreenColumns)) << c.what;
  }
}

TEST(CallerScreen, CursorMovesStayInsideTheGrid) {
  std::string far = "\x1b[99999999999999999999B";  // counts as 9999
  for (int i = 0; i < 7; ++i) far += far;
  Screen down = draw_screen(far + "x\r\ny");
  EXPECT_EQ(down.rows.size(), static_cast<size_t>(kMaxScreenRows));
  EXPECT_EQ(screen_text(Screen{{down.rows.back()}}), "y");
  Screen up = draw_screen("a\x1b[9999A\x1b[9999DX\x1b[0;0HY");
  EXPECT_EQ(screen_text(up), "Y");
}

TEST(CallerScreen, TakesOutOnlyTheBbsCodes) {
  struct Case {
    const char* bulletin;
    const char* shown;
  } cases[] = {
      {"@CLS@@MOREON@ Title\r\n@MOREOFF@", " Title\r\n"},
      {"mail sysop@bbs.example", "mail sysop@bbs.example"},
      {"@cls@ @MOREOFF @MORE@", "@cls@ @MOREOFF @MORE@"},
      {"@@CLS@@", "@@"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_bbs_codes(c.bulletin), c.shown) << c.bulletin;
}

}  // namespace
