/*
 * Draws byte strings with draw_screen and draw_bulletin and compares the finished Screen with the
 * expected one, as text through screen_text, as digits through colours_of or as RGB through
 * screen_colour_rgb. Tables of small cases settle what control bytes and escape sequences do.
 * Later tests turn to size: scrolling, tall art, and input that asks for more rows or cells than
 * its length earns. The last two cover what is taken out of a bulletin before it is drawn.
 */
#include "caller_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "screen_text_support.h"

namespace {

// A file of tests/art.
std::string read_art(const std::string& name) {
  // Binary mode keeps the CR LF pairs as they are. A missing file gives an empty string, so the
  // caller has to check.
  std::ifstream in(std::string(QRVN_SOURCE_DIR) + "/tests/art/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

// Each cell's foreground (hex digit) and background, rows joined by "|".
std::string colours_of(const Screen& screen) {
  std::string out;
  for (size_t r = 0; r < screen.rows.size(); ++r) {
    if (r > 0) out += '|';
    for (const ScreenCell& cell : screen.rows[r]) {
      // This reads true for the sixteen PC colours only: the mask folds higher inks onto 0 to f,
      // and background 10 would come out as ':'.
      out += "0123456789abcdef"[cell.foreground & 15];
      out += static_cast<char>('0' + cell.background);
    }
  }
  return out;
}

// Writing column 80 moves the cursor to the next row at once, so 80 x's and a line end leave an
// empty row before y. Cells the cursor passes stay grey on black (70) even with a blue background
// set, while erased cells take the current background: ESC[41m then ESC[K gives 74.
TEST(CallerScreen, ObeysTheTerminalAsACallersScreenDoes) {
  // ESC[1;33;44mA gives e1: ANSI yellow is PC colour 6, bold adds 8 to make 14, and ANSI blue is
  // PC 1. Reverse video swaps the two before bold acts, so the same colours then give 96.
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
      {"a full line then a line end", std::string(80, 'x') + "\r\ny",
       std::string(80, 'x') + "\n\ny", ""},
      {"the screen clear", "old\r\nrows\x1b[1;31m\x1b[2Jnew", "new", "c0c0c0"},
      {"other erasures clear nothing", "ab\x1b[J\x1b[1Jc", "abc", ""},
      {"erase to the end of the line", "abcdef\x1b[3D\x1b[K", "abc", ""},
      {"ESC[0K erases to the end of the line", "abcdef\x1b[3D\x1b[0K", "abc", ""},
      {"ESC[1K erases up to the cursor, in the current background", "\x1b[44mabcdef\x1b[3D\x1b[1K",
       "    ef", "717171717171"},
      {"ESC[2K erases the line, the cursor stays", "abcdef\x1b[3D\x1b[2KX", "   X", ""},
      {"the trailer", "x\r\n\x1b[0m255D", "x\n255D", "70|70707070"},
      {"Ctrl-Z ends the data",
       "ab\x1a"
       "cd",
       "ab", ""},
      {"a lone ESC is drawn",
       "a\x1b"
       "b\x1b",
       "a\u2190b\u2190", ""},
      {"a broken sequence is dropped up to the byte that breaks it", "\x1b[12\x01x\x1b[1;3",
       "\u263ax", ""},
      {"control bytes are drawn", std::string("\x01\x7f\x00\x1a", 3), "\u263a\u2302 ", ""},
      {"CR returns to column 0", "abc\rX", "Xbc", ""},
      {"tab stops every 8 columns", "a\tb\t", "a       b       ", ""},
      {"backspace and bell", "ab\bX\a\bY", "aY", ""},
      {"cursor position", "\x1b[2;3HX\x1b[HY\x1b[1;1fZ", "Z\n  X", ""},
      {"cursor up and down", "a\r\nb\x1b[AX\x1b[2BY", "aX\nb\n  Y", ""},
      {"save and restore", "ab\x1b[s\r\ncd\x1b[uX", "abX\ncd", ""},
      {"private and intermediate bytes", "\x1b[?7hA\x1b[1 qB", "AB", ""},
      {"CP437", "caf\x82 \xc4\xda\xb0\xdb\xff", "caf\u00e9 \u2500\u250c\u2591\u2588\u00a0", ""},
      {"bright inks and backgrounds", "\x1b[91mA\x1b[104mB", "AB", "c0c9"},
      {"39 and 49, bold still on", "\x1b[1;31;44mA\x1b[39mB\x1b[49mC", "ABC", "c1f1f0"},
      {"ESC[K in the current background", "ab\x1b[41m\x1b[K", "ab" + std::string(78, ' '),
       "7070" + repeat("74", 78)},
      {"ESC[2K in the current background", "\x1b[42mab\x1b[2K", std::string(80, ' '),
       repeat("72", 80)},
      {"insert characters", "abcdef\x1b[3D\x1b[2@X", "abcX def", ""},
      {"inserted characters push cells off the row", "abc\x1b[H\x1b[78@",
       std::string(78, ' ') + "ab", ""},
      {"delete characters", "abcdef\x1b[4D\x1b[2PX", "abXf", ""},
      {"deleted characters leave the current background", "abcd\x1b[3D\x1b[44m\x1b[2P",
       "ad" + std::string(78, ' '), repeat("70", 78) + "7171"},
      {"deleted characters of a full row", std::string(80, 'x') + "\x1b[A\x1b[41m\x1b[78D\x1b[3P",
       std::string(77, 'x') + "   ", repeat("70", 77) + "747474"},
      {"insert line", "a\r\nb\r\nc\x1b[2;1H\x1b[LX", "a\nX\nb\nc", ""},
      {"insert lines below the picture's end", "a\r\nb\x1b[2;1H\x1b[3L", "a\n\n\n\nb", ""},
      {"delete line", "a\r\nb\r\nc\x1b[1;2H\x1b[MX", "X\nc\n", ""},
      {"a line end on the scroll region's last row scrolls the region",
       "\x1b[2;3rtop\r\nr2\r\nr3\r\nr4", "top\nr3\nr4", ""},
      {"insert line within the scroll region", "a\r\nb\r\nc\r\nd\x1b[1;3r\x1b[2;1H\x1b[L",
       "a\n\nb\nd", ""},
      {"ESC[r clears the scroll region", "\x1b[1;2r\x1b[ra\r\nb\r\nc", "a\nb\nc", ""},
      {"cursor next line", "ab\x1b[2Ec", "ab\n\nc", ""},
      {"cursor forward by tab stops", "a\x1b[2Ib", "a" + std::string(15, ' ') + "b", ""},
      {"a DCS string is skipped whole", "a\x1bP1$r0m\x1b\\b", "ab", ""},
      {"an OSC string ends at BEL", "a\x1b]0;title\ab", "ab", ""},
      {"an OSC 52 clipboard write", "a\x1b]52;c;aGk=\x1b\\b", "ab", ""},
      {"an ESC in a string ends it and starts a sequence", "a\x1b]0;t\x1b[31mb", "ab", "7040"},
      {"SOS, PM and APC strings", "a\x1bXs\x1b\\b\x1b^p\x1b\\c\x1b_q\x1b\\d", "abcd", ""},
      {"an unended string runs to the end", "a\x1b]0;title b", "a", ""},
      {"a Ctrl-Z in a string ends the data", "a\x1b]0;t\x1a\ab", "a", ""},
      {"reports and window requests are ignored", "a\x1b[6n\x1b[21t\x1b[8;4;1tb", "ab", "7070"},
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

// Colours beyond the PC's sixteen, as the page and the picture draw them.
TEST(CallerScreen, DrawsTheColoursOfTodaysEditors) {
  // Both colours are 0xRRGGBB. Parts of a 24-bit colour stop at 255, so 300;0;9999 is ff00ff. Bold
  // lifts palette number 2 to 10, which is 55ff55, but leaves number 100 alone.
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t ink;
    uint32_t background;
  } cases[] = {
      {"a 256-colour ink", "\x1b[38;5;196mA", 0xff0000, 0x000000},
      {"a 256-colour background", "\x1b[48;5;21mA", 0xaaaaaa, 0x0000ff},
      {"the palette's first 16 are the ANSI colours", "\x1b[38;5;9;48;5;4mA", 0xff5555, 0x0000aa},
      {"a grey of the palette", "\x1b[38;5;244mA", 0x808080, 0x000000},
      {"a colour of the cube", "\x1b[38;5;31mA", 0x0087af, 0x000000},
      {"24-bit ink and background", "\x1b[38;2;1;2;3;48;2;250;251;252mA", 0x010203, 0xfafbfc},
      {"a 24-bit value past 255", "\x1b[38;2;300;0;9999mA", 0xff00ff, 0x000000},
      {"sub-parameters after colons", "\x1b[38:5:196mA", 0xff0000, 0x000000},
      {"the editors' ESC[1;r;g;bt ink", "\x1b[1;10;20;30tA", 0x0a141e, 0x000000},
      {"the editors' ESC[0;r;g;bt background", "\x1b[0;10;20;30tA", 0xaaaaaa, 0x0a141e},
      {"38 without its colour changes nothing", "\x1b[31;38mA", 0xaa0000, 0x000000},
      {"bold brightens the palette's first 8", "\x1b[1;38;5;2mA", 0x55ff55, 0x000000},
      {"bold leaves the rest of the palette", "\x1b[1;38;5;100mA", 0x878700, 0x000000},
      {"reverse video of a 24-bit ink", "\x1b[38;2;1;2;3;7mA", 0x000000, 0x010203},
      {"bright 97 on 100", "\x1b[97;100mA", 0xffffff, 0x555555},
      {"a reset", "\x1b[38;2;1;2;3;48;5;9m\x1b[0mA", 0xaaaaaa, 0x000000},
  };
  for (const Case& c : cases) {
    Screen screen = draw_screen(c.bytes);
    // ASSERT ends the test here, because the next line would index a cell that an empty screen
    // does not have.
    ASSERT_EQ(screen_text(screen), "A") << c.what;
    const ScreenCell& cell = screen.rows[0][0];
    EXPECT_EQ(screen_colour_rgb(screen, cell.foreground), c.ink) << c.what;
    EXPECT_EQ(screen_colour_rgb(screen, cell.background), c.background) << c.what;
  }
  // Each 24-bit colour is kept once, however often it is chosen.
  Screen twice = draw_screen("\x1b[38;2;1;2;3mA\x1b[48;2;1;2;3mB\x1b[38;2;4;5;6mC");
  // 1;2;3 is chosen as ink and as background, 4;5;6 as ink: three choices, two entries, one
  // numbering for both uses.
  EXPECT_EQ(twice.rgb.size(), 2u);
  EXPECT_EQ(twice.rows[0][1].background, twice.rows[0][0].foreground);
  // Past the screen's room for 24-bit colours, the nearest of the cube.
  std::string many;
  // One colour more than there is room for, all different because i is spread over three bytes:
  // 258 becomes 0;1;2. The list is full before X is drawn.
  for (size_t i = 0; i <= kMaxRgbColours; ++i) {
    many += "\x1b[38;2;" + std::to_string(i >> 16) + ";" + std::to_string(i >> 8 & 255) + ";" +
            std::to_string(i & 255) + "m.";
  }
  Screen crowded = draw_screen(many + "\x1b[38;2;250;1;90mX");
  EXPECT_EQ(crowded.rgb.size(), kMaxRgbColours);
  // The cube's steps are 0, 95, 135, 175, 215 and 255, so 250;1;90 goes to 255;0;95.
  EXPECT_EQ(screen_colour_rgb(crowded, crowded.rows.back().back().foreground), 0xff005fu);
  EXPECT_LT(crowded.rows.back().back().foreground, kPaletteColours);
}

TEST(CallerScreen, CursorMovesStayInsideTheGrid) {
  std::string far = "\x1b[99999999999999999999B";  // counts as 9999
  // Seven doublings make 128 moves of 9999 rows in under 3000 bytes, too short an input to raise
  // the limit above kMaxScreenRows.
  for (int i = 0; i < 7; ++i) far += far;
  Screen down = draw_screen(far + "x\r\ny");
  EXPECT_EQ(down.rows.size(), static_cast<size_t>(kMaxScreenRows));
  // The line end after x scrolled it up from the last row. A Screen of just these two rows keeps
  // the blank ones above out of the text.
  EXPECT_EQ(screen_text(Screen{{down.rows[kMaxScreenRows - 2], down.rows.back()}}), "x\ny");
  // Both moves stop at the top left corner, so X covers a; row 0 and column 0 count as 1, so Y
  // covers X.
  Screen up = draw_screen("a\x1b[9999A\x1b[9999DX\x1b[0;0HY");
  EXPECT_EQ(screen_text(up), "Y");
}

TEST(CallerScreen, ALineEndOnTheLastRowScrolls) {
  std::string lines;
  // The last line end puts the cursor on row 1002, so two rows leave the top and the bottom row is
  // empty.
  for (int i = 1; i <= 1001; ++i) lines += std::to_string(i) + "\r\n";
  Screen screen = draw_screen(lines);
  ASSERT_EQ(screen.rows.size(), 1000u);
  std::string text = screen_text(screen);
  EXPECT_EQ(text.substr(0, 4), "3\n4\n");
  EXPECT_EQ(text.substr(text.size() - 11), "\n1000\n1001\n");
  // The cursor keeps its place on the screen: the top row is row 1.
  EXPECT_EQ(screen_text(draw_screen(lines + "\x1b[HX")).substr(0, 2), "X\n");
}

// Past the last row the screen scrolls through its ring of rows: after
// twice as many lines and more, every row still holds its own line.
TEST(CallerScreen, TheRingOfRowsWrapsToItsStart) {
  // Just before, at and after the ring's top comes back to its start, and
  // well past it.
  for (int count : {2 * kMaxScreenRows - 2, 2 * kMaxScreenRows - 1, 2 * kMaxScreenRows,
                    2 * kMaxScreenRows + 1, 2 * kMaxScreenRows + 500}) {
    // A screen of n rows first scrolls at the nth line end, so 2n - 1 lines scroll it exactly n
    // times, once round the ring.
    std::vector<std::string> lines;
    std::string bytes;
    for (int i = 1; i <= count; ++i) {
      lines.push_back(std::to_string(i));
      bytes += lines.back() + "\n";
    }
    // A longer input would be given more rows, and these counts would no longer bring the ring
    // round.
    ASSERT_EQ(screen_row_bound(bytes.size()), kMaxScreenRows);
    std::string expected;
    // The final line end leaves an empty last row, so one line fewer than there are rows is still
    // on the screen.
    for (size_t i = lines.size() - (kMaxScreenRows - 1); i < lines.size(); ++i)
      expected += lines[i] + "\n";
    EXPECT_EQ(screen_text(draw_screen(bytes)), expected) << count << " lines";
  }
}

// Real art of any height keeps every row: two screens from public art
// packs (tests/art), one of CR LF lines and one that wraps at the 80th
// column, stacked several thousand rows high.
TEST(CallerScreen, KeepsEveryRowOfTallArt) {
  for (const char* name : {"acknowledgements.ans", "alpha-king-moebius-masked.ans"}) {
    SCOPED_TRACE(name);
    std::string art = read_art(name);
    ASSERT_FALSE(art.empty());
    std::string shown(without_sauce(art));
    // Ctrl-Z ends the drawing, so one left in would hide the copies stacked after it. Without one,
    // substr keeps everything.
    shown = shown.substr(0, shown.find('\x1a'));
    ASSERT_EQ(screen_text(draw_screen(shown)), screen_text(draw_bulletin(art)));
    // Each copy ends its last row, so that the next begins a row.
    if (!draw_screen(shown).rows.back().empty()) shown += "\r\n";
    Screen one = draw_screen(shown);
    ASSERT_GT(one.rows.size(), 20u);
    ASSERT_TRUE(one.rows.back().empty());
    // A copy's empty last row is the next one's first, so it adds one row fewer than it has: 26
    // rows alone would mean 5000 / 25 + 1 = 201 copies and 5026 rows.
    size_t copies = 5000 / (one.rows.size() - 1) + 1;
    std::string tall;
    for (size_t i = 0; i < copies; ++i) tall += shown;
    Screen screen = draw_screen(tall);
    ASSERT_EQ(screen.rows.size(), copies * (one.rows.size() - 1) + 1);
    ASSERT_GT(screen.rows.size(), 5000u);
    for (size_t r = 0; r < screen.rows.size(); ++r) {
      // Each copy starts with the colours the one before left set, so art added to the list has to
      // set its own or end on the defaults, and must not clear the screen or move to a fixed row.
      const std::vector<ScreenCell>& want = one.rows[r % (one.rows.size() - 1)];
      const std::vector<ScreenCell>& got = screen.rows[r];
      // The last row, modulo the height, would match row 0, but it is the empty one after the
      // final copy. Equal lengths also make want[i] valid below.
      ASSERT_EQ(got.size(), r + 1 == screen.rows.size() ? 0 : want.size()) << "row " << r;
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(got[i].byte == want[i].byte && got[i].foreground == want[i].foreground &&
                    got[i].background == want[i].background)
            << "row " << r << " column " << i;
      }
    }
  }
}

// The rows grow with the input, not with what it asks for: line ends only,
// or the cursor sent far down again and again, make a screen of one row
// for each kInputBytesPerScreenRow bytes.
TEST(CallerScreen, HostileInputGetsRowsInProportionToItsSize) {
  std::string far;
  while (far.size() < 64 * 1024) far += "\x1b[9999B";
  // At 64 KiB the length of the input sets the number of rows, not the fixed minimum. The x draws
  // a cell on the row reached.
  for (const std::string& bytes : {std::string(64 * 1024, '\n'), far + "x"}) {
    Screen screen = draw_screen(bytes);
    EXPECT_EQ(screen.rows.size(), bytes.size() / kInputBytesPerScreenRow);
    EXPECT_EQ(static_cast<int>(screen.rows.size()), screen_row_bound(bytes.size()));
  }
  // Nor do its cells grow with what it asks for: rows passed or erased in
  // colour, each 80 cells for a few bytes, end the drawing at the bound.
  for (const std::string& unit : {std::string("\x1b[80Cx"), std::string("\x1b[41m\x1b[K\n")}) {
    // Either unit fills 80 cells: six bytes pass 79 columns and write x in the last, nine erase a
    // whole line in red.
    std::string bytes;
    while (bytes.size() < 64 * 1024) bytes += unit;
    Screen screen = draw_screen(bytes);
    size_t cells = 0;
    for (const auto& row : screen.rows) cells += row.size();
    size_t bound = static_cast<size_t>(kMaxScreenRows) * kScreenColumns +
                   bytes.size() * kScreenCellsPerInputByte;
    EXPECT_LE(cells, bound);
    EXPECT_GT(cells, bound - kScreenColumns);  // it drew up to the bound
  }
  // A parameter past 9999 counts as 9999: on a screen of more rows than
  // that, row 10,001 is row 9,999.
  std::string lines;
  for (int i = 0; i < 11000; ++i) lines += "a line of twenty...\n";
  // 11000 lines and the empty row after them take 11001 rows. With room for them nothing scrolls,
  // so index 10000 is still row 10,001.
  ASSERT_GT(screen_row_bound(lines.size()), 11001);
  Screen screen = draw_screen(lines + "\x1b[10001;1HX\x1b[99999999999999999999;5HY");
  // Both moves end on row 9999, X in column 1 and Y in column 5, over the n of "line".
  EXPECT_EQ(screen_text(Screen{{screen.rows[kMaxSequenceParameter - 1]}}), "X liYe of twenty...");
  EXPECT_EQ(screen_text(Screen{{screen.rows[10000]}}), "a line of twenty...");
}

TEST(CallerScreen, LeavesTheSauceRecordAndTheCodesOut) {
  std::string record = "SAUCE00" + std::string("Harbor title") + std::string(109, ' ');
  ASSERT_EQ(record.size(), 128u);
  std::string with_comments = record;
  // Byte 104 of a SAUCE record counts its comment lines: two of 64 bytes, after the five of COMNT,
  // so 133 bytes go with the record. The plain record has a space there, which reads as 32 lines,
  // but with no COMNT in front only its own 128 bytes go.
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
      {"a file that is only a record", record, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screen_text(draw_bulletin(c.file)), screen_text(draw_screen(c.shown))) << c.what;
  }
}

TEST(CallerScreen, TakesOutOnlyTheBbsCodes) {
  // Codes are matched in capitals and with both signs, so @cls@ and the unclosed @MOREOFF stay.
  // The text is gone through once: @@CLS@@ loses its middle and the two signs left are kept.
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
