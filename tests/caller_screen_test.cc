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
      {"ESC[1;m is a reset", "\x1b[1;31mA\x1b[1;mB", "AB", "c070"},
      {"unknown parameters change nothing", "\x1b[1;35m\x1b[5;22;27;38;99mA", "A", "d0"},
      {"reverse video, bold still brightening the ink", "\x1b[1;33;44mA\x1b[7mB\x1b[0mC", "ABC",
       "e19670"},
      {"reverse video until a reset", "\x1b[7mA\x1b[31mB\x1b[mC", "ABC", "070470"},
      {"cursor forward passes blanks", "\x1b[44m\x1b[3CA\x1b[2C", "   A  ", "707070717070"},
      {"ESC[0C moves one column", "a\x1b[0Cb", "a b", ""},
      {"cursor forward stops at the last column", "\x1b[200CA", std::string(79, ' ') + "A\n", ""},
      {"a write past column 80 wraps", std::string(81, 'x'), std::string(80, 'x') + "\nx", ""},
      {"a full line then a line end", std::string(80, 'x') + "\r\ny", std::string(80, 'x') + "\n\ny", ""},
      {"the screen clear", "old\r\nrows\x1b[1;31m\x1b[2Jnew", "new", "c0c0c0"},
      {"other erasures clear nothing", "ab\x1b[J\x1b[1Jc", "abc", ""},
      {"erase to the end of the line", "abcdef\x1b[3D\x1b[K", "abc", ""},
      {"ESC[0K erases to the end of the line", "abcdef\x1b[3D\x1b[0K", "abc", ""},
      {"ESC[1K erases up to the cursor, in the current background", "\x1b[44mabcdef\x1b[3D\x1b[1K", "    ef", "717171717171"},
      {"ESC[2K erases the line, the cursor stays", "abcdef\x1b[3D\x1b[2KX", "   X", ""},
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
  EXPECT_EQ(screen_text(Screen{{down.rows[kMaxScreenRows - 2], down.rows.back()}}), "x\ny");
  Screen up = draw_screen("a\x1b[9999A\x1b[9999DX\x1b[0;0HY");
  EXPECT_EQ(screen_text(up), "Y");
}

TEST(CallerScreen, ALineEndOnTheLastRowScrolls) {
  std::string lines;
  for (int i = 1; i <= 1001; ++i) lines += std::to_string(i) + "\r\n";
  Screen screen = draw_screen(lines);
  ASSERT_EQ(screen.rows.size(), 1000u);
  std::string text = screen_text(screen);
  EXPECT_EQ(text.substr(0, 4), "3\n4\n");
  EXPECT_EQ(text.substr(text.size() - 11), "\n1000\n1001\n");
  // The cursor keeps its place on the screen: the top row is row 1.
  EXPECT_EQ(screen_text(draw_screen(lines + "\x1b[HX")).substr(0, 2), "X\n");
}

TEST(CallerScreen, LeavesTheSauceRecordAndTheCodesOut) {
  std::string record = "SAUCE00" + std::string("Harbor title") + std::string(109, ' ');
  ASSERT_EQ(record.size(), 128u);
  std::string with_comments = record;
  with_comments[104] = 2;
  std::string comments = "COMNT" + std::string(64, 'c') + std::string(64, 'd');
  struct Case {
    const char* what;
    std::string file;
    std::string shown;
  } cases[] = {
      {"after its Ctrl-Z", "@CLS@Tide\r\n\x1a" + record, "Tide\r\n"},
      {"without its Ctrl-Z", "@CLS@Tide\r\n" + record, "Tide\r\n"},
      {"with its comments", "Tide\r\n" + comments + with_comments, "Tide\r\n"},
      {"a record in the text is text", record + "x", record + "x"},
      {"a short file", "SAUCE00", "SAUCE00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screen_text(draw_bulletin(c.file)), screen_text(draw_screen(c.shown))) << c.what;
  }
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
