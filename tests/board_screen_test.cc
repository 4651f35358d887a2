// Every board file qvdb publish writes draws, through the board's own way
// of reading it (board_readers.h), the screen its bulletin draws: cell for
// cell, character, ink, paper and brightness, with none of the board's
// codes read out of the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "board.h"
#include "board_readers.h"
#include "caller_screen.h"
#include "e2e_support.h"
#include "screen_samples.h"

namespace {

const std::string kExamples = std::string(QRVN_SOURCE_DIR) + "/examples";

// The rows of a screen without the blank ones at its end (WWIV ends every
// file with a line end).
std::vector<std::vector<ScreenCell>> trimmed(const Screen& s) {
  std::vector<std::vector<ScreenCell>> rows = s.rows;
  auto blank = [](const std::vector<ScreenCell>& row) {
    for (const ScreenCell& c : row)
      if (c.byte != ' ' || c.background != kDefaultBackground) return false;
    return true;
  };
  while (!rows.empty() && blank(rows.back())) rows.pop_back();
  return rows;
}

// "" when the screens agree, else where they first differ and how many
// cells do.
std::string compare(const Screen& want, const Screen& got, bool glyphs_only = false) {
  auto a = trimmed(want);
  auto b = trimmed(got);
  int differ = 0;
  std::string first;
  size_t rows = std::max(a.size(), b.size());
  for (size_t r = 0; r < rows; ++r) {
    for (size_t col = 0; col < static_cast<size_t>(kScreenColumns); ++col) {
      auto cell = [&](const std::vector<std::vector<ScreenCell>>& s) {
        return r < s.size() && col < s[r].size() ? s[r][col] : ScreenCell{};
      };
      ScreenCell x = cell(a);
      ScreenCell y = cell(b);
      // Colours as shown: a 24-bit colour is an index into its screen's own table.
      bool same_colours =
          screen_colour_rgb(want, x.foreground) == screen_colour_rgb(got, y.foreground) &&
          screen_colour_rgb(want, x.background) == screen_colour_rgb(got, y.background);
      if (screen_glyph(x) == screen_glyph(y) && (glyphs_only || same_colours)) continue;
      if (differ++ == 0)
        first = "row " + std::to_string(r) + " column " + std::to_string(col) + ": want U+" +
                std::to_string(screen_glyph(x)) + " " + std::to_string(x.foreground) + "/" +
                std::to_string(x.background) + ", got U+" + std::to_string(screen_glyph(y)) + " " +
                std::to_string(y.foreground) + "/" + std::to_string(y.background);
    }
  }
  return differ == 0 ? "" : std::to_string(differ) + " cells differ, first at " + first;
}

// Checks every file of every board made of bulletin; where names the bulletin.
void expect_every_board_draws(const std::string& bulletin, BulletinKind kind,
                              const std::string& where) {
  Screen want = draw_bulletin(bulletin);
  int count = 0;
  const Board* const* table = boards(count);
  for (int i = 0; i < count; ++i) {
    const Board& board = *table[i];
    for (int k = 0; k < board.file_count; ++k) {
      const BoardFile& file = board.files[k];
      if (file.from != kind) continue;
      BoardOutput out = write_board_file(file, bulletin);
      readers::View view = readers::read_board(board.name, file.suffix, out.bytes);
      std::string what = where + " as " + board.name + " " + file.suffix;
      // Where the file cannot show the colours, it says so, and shows the characters.
      bool plain = std::find(out.warnings.begin(), out.warnings.end(), kPlainTextWarning) !=
                   out.warnings.end();
      // A board that ends the file with a line end scrolls a screen drawn to
      // its last row one row further, and says so.
      bool scrolls = std::find(out.warnings.begin(), out.warnings.end(), kLastLineEndWarning) !=
                     out.warnings.end();
      Screen expected = want;
      if (scrolls && expected.rows.size() == static_cast<size_t>(kMaxScreenRows)) {
        expected.rows.erase(expected.rows.begin());
      }
      EXPECT_EQ(compare(expected, draw_screen(view.terminal), plain), "") << what;
      EXPECT_TRUE(view.codes.empty()) << what << " reads " << view.codes.size()
                                      << " codes of its own, the first " << view.codes[0];
    }
  }
}

TEST(BoardScreenTest, EveryExampleBulletinDrawsTheSameOnEveryBoard) {
  e2e::TempDir dir;
  ASSERT_EQ(symlink((kExamples + "/DATABASE.QV").c_str(), (dir / "DATABASE.QV").c_str()), 0);
  // The example's settings: the screen clear and both pause codes in both bulletins.
  e2e::write_file(dir / "QRVN.CFG", e2e::read_file(kExamples + "/QRVN.CFG"));
  for (int n = 1; n <= 455; ++n) {
    e2e::RunResult run = e2e::run_qrvn(dir.path, {"n" + std::to_string(n)});
    ASSERT_EQ(run.status, 0) << run.out;
    std::string part = "part " + std::to_string(n);
    expect_every_board_draws(e2e::read_file(dir / "QRVN.ANS"), BulletinKind::kAnsi, part + " ANSI");
    expect_every_board_draws(e2e::read_file(dir / "QRVN.ASC"), BulletinKind::kAscii,
                             part + " ASCII");
    if (HasFailure()) return;
  }
}

// Every colour as a name's highlight: sixteen common words in the sixteen
// inks on the eight papers, in the three case modes, and the capitals.
TEST(BoardScreenTest, ABulletinWithEveryHighlightDrawsTheSame) {
  e2e::TempDir dir;
  ASSERT_EQ(symlink((kExamples + "/DATABASE.QV").c_str(), (dir / "DATABASE.QV").c_str()), 0);
  const char* words[] = {"the", "and", "of", "to", "in", "was", "that", "with",
                         "for", "his", "on", "as", "at", "by",  "it",   "her"};
  std::string cfg = "QRVN.ANS QRVN.ASC 1 1 1 1 1 1 1 0\r\nDefault 7 0 0\r\nCapitals 15 4 0\r\n";
  for (int i = 0; i < 16; ++i)
    cfg += std::string(words[i]) + " " + std::to_string(i) + " " + std::to_string((i + 3) % 8) +
           " " + std::to_string(i % 3) + "\r\n";
  e2e::write_file(dir / "QRVN.CFG", cfg);
  for (int n : {1, 200, 455}) {
    ASSERT_EQ(e2e::run_qrvn(dir.path, {"n" + std::to_string(n)}).status, 0);
    std::string ansi = e2e::read_file(dir / "QRVN.ANS");
    ASSERT_NE(ansi.find("\x1b[1;37;41m"), std::string::npos) << "no capitals highlighted";
    expect_every_board_draws(ansi, BulletinKind::kAnsi, "highlights " + std::to_string(n));
  }
}

// The screen sample, and text that each board would read as its own code.
TEST(BoardScreenTest, EverySequenceAndEveryBoardsCodesInTextDrawTheSame) {
  const std::string cases[] = {
      samples::every_sequence(),
      "\x1b[2J\x1b[1;33;44mA\x1b[99999B\x1b[40000;1HZ",  // the screen's last row
      // Today's colours around codes in text, and codes in a string the screen skips.
      "\x1b[38;5;202;48;2;10;20;30m@USER@ %UN |UH\x1b[93;104m|12 \x03"
      "5\x1b[39;49m end\r\n"
      "\x1b]0;%UN |UH @USER@\x07"
      "after \x1bP|05\x1b\\kept",
      // Synchronet: @-codes, "`[", a Ctrl-A; ENiGMA½: MCI; Mystic: data and $ formatting codes;
      // WWIV: heart and pipe codes; Talisman and every pipe board: pipe colours.
      "\x1b[0;1;33;44m@USER@ owes @BBS@ 5`[m and \x01 %UN %TL12 |UH |PA $C12 "
      "\x03"
      "4 |#1 |@ |05 |23|PO\x1b[0m done",
      "@SYSOP@ `[2J %BN|CL|07|PO\x03"
      "2",
      // A row filled to the 80th column and then ended, and a clear away
      // from home: where a VT terminal and a DOS driver differ.
      "\x1b[1;32m" + std::string(80, '=') + "\r\nnext\r\n" + std::string(80, '-') + "\x1b[0m\r\n" +
          "mid\x1b[2Jafter",
  };
  for (const std::string& bulletin : cases) {
    expect_every_board_draws(bulletin, BulletinKind::kAnsi, "sample");
    expect_every_board_draws(bulletin, BulletinKind::kAscii, "sample");
  }
}

// Synchronet's pause codes toggle: while the text shows the bulletin's
// pause is on where the board had not forced it off, and after the file the
// pause is what it was before, whatever that was.
TEST(BoardScreenTest, SynchronetPausesThroughTheTextAndRestoresItsFlags) {
  const Board* sbbs = board_named("synchronet");
  ASSERT_NE(sbbs, nullptr);
  struct Case {
    const char* bulletin;
    bool pause_in_text;
    bool closed;  // the bulletin turns the pause off again
  } cases[] = {
      {"@CLS@@MOREON@Title\r\ntext@MOREOFF@\r\n", true, true},
      {"@MOREON@Title\r\ntext\r\n", true, false},  // -moreoff: no closing code
      {"Title\r\ntext\r\n", false, true},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < sbbs->file_count; ++k) {
      BoardOutput out = write_board_file(sbbs->files[k], c.bulletin);
      for (int state = 0; state < 4; ++state) {
        readers::SynchronetState before;
        before.user_pause = (state & 1) != 0;
        before.pause_off = (state & 2) != 0;
        readers::View view = readers::read_synchronet(out.bytes, before);
        bool was = readers::synchronet_pause(before);
        std::string what = std::string(c.bulletin) + " state " + std::to_string(state);
        EXPECT_EQ(view.pause_at_first_text, before.pause_off ? false : c.pause_in_text || was)
            << what;
        if (c.closed) {
          EXPECT_EQ(view.pause_at_end, was) << what;
        }
      }
    }
  }
}

}  // namespace
