// qvdb preview end to end: a bulletin on the terminal in UTF-8 without the
// BBS's @-codes, and as a picture of an 80-column screen when qvdb was built
// with libansilove.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "caller_screen.h"
#include "e2e_support.h"
#include "html_page.h"
#include "screen_samples.h"
#if QVDB_HAVE_PNG
#include "png_support.h"
#endif

namespace {

using e2e::RunResult;
using e2e::TempDir;

RunResult run_qvdb(const TempDir& dir, const std::vector<std::string>& args) {
  return e2e::run_program(QVDB_BINARY, dir.path, args);
}

// An ANSI bulletin as qrvn writes one: clear screen, more-prompt codes, a
// CP437 line, colour sequences, CR LF line ends and the trailer.
const std::string kAnsiBulletin =
    "\x1b[2J@MOREON@\x1b[0;1;36mTitle\r\n"
    "\x1b[0;36m\xc4\xc4\xc4\x1b[0;37;40m\r\n"
    "A caf\x82 \xda\xbf \xb0\xdb \xe1 \x1b[1;31;40mAnna\x1b[0;37;40m\r\n"
    "@MOREOFF@\r\n\x1b[0m255D";

// The terminal gets the screen's rows: each run of cells in other colours
// than its own in one SGR sequence, reset at the row's end.
TEST(PreviewTerminal, RemovesCodesAndLineEndsAndShowsCp437AsUtf8) {
  TempDir dir;
  e2e::write_file(dir / "BULL.ANS", kAnsiBulletin);
  RunResult r = run_qvdb(dir, {"preview", "BULL.ANS"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\x1b[0;96;40mTitle\x1b[0m\n"
            "\x1b[0;36;40m\u2500\u2500\u2500\x1b[0m\n"
            "A caf\u00e9 \u250c\u2510 \u2591\u2588 \u00df \x1b[0;91;40mAnna\x1b[0m\n"
            "\n255D");
  EXPECT_EQ(r.err, "");
}

TEST(PreviewTerminal, KeepsTextThatOnlyLooksLikeACode) {
  struct Case {
    const char* bulletin;
    const char* shown;
  } cases[] = {
      {"@CLS@@MOREON@ Title", " Title"},  // codes back to back, as qrvn writes them
      {"mail sysop@bbs.example", "mail sysop@bbs.example"},
      {"@cls@ @MOREOFF @MORE@", "@cls@ @MOREOFF @MORE@"},
      {"@@CLS@@", "@@"},
      {"end@MOREOFF@", "end"},
      {"lone\rCR\r\n", "CRne\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    e2e::write_file(dir / "BULL.ASC", c.bulletin);
    RunResult r = run_qvdb(dir, {"preview", "BULL.ASC"});
    EXPECT_EQ(r.status, 0) << c.bulletin;
    EXPECT_EQ(r.out, c.shown) << c.bulletin;
  }
}

// A drawing program's SAUCE record at the end of the file is no text for
// the terminal, with its Ctrl-Z or without.
TEST(PreviewTerminal, LeavesOutASauceRecord) {
  std::string record = "SAUCE00Harbor Notice" + std::string(108, ' ');
  TempDir dir;
  e2e::write_file(dir / "BULL.ANS", "Tide\r\n" + record);
  RunResult r = run_qvdb(dir, {"preview", "BULL.ANS"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Tide\n");
}

// Bytes with ESC and the other controls as \xNN, for a message.
std::string visible(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7f) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

// The escape sequences in what preview writes: each ESC and what follows
// it up to its final byte.
std::vector<std::string> sequences_in(const std::string& out) {
  std::vector<std::string> found;
  for (size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1)) {
    size_t end = out.find_first_not_of("[0123456789;", at + 1);
    found.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at + 1));
  }
  return found;
}

// Only what the screen draws reaches the terminal: a sequence that would
// make it answer into the shell, set its title, write the clipboard or
// load anything is consumed by the screen as a caller's terminal would,
// and the text around it is shown.
TEST(PreviewTerminal, PassesNothingButTheScreensColours) {
  const char* hostile[] = {
      "\x1b]52;c;cm0gLXJmIH4K\x07",    // OSC 52: writes the clipboard
      "\x1b]52;c;cm0gLXJmIH4K\x1b\\",  // the same, ended by ST
      "\x1b]0;owned\x07",              // sets the window title
      "\x1b]2;owned\x1b\\",
      "\x1bP$qm\x1b\\",                   // DCS: asks for a setting back
      "\x1bP+q544e\x1b\\",                // DCS: asks for a terminfo entry back
      "\x1b[6n",                          // asks for the cursor's place
      "\x1b[21t",                         // asks for the window title back
      "\x1b[>c",                          // asks for the terminal's identity
      "\x1b[?1049h",                      // switches screens
      "\x1b[?1000h",                      // reports the mouse
      "\x1b]8;;http://example.com/\x07",  // a hyperlink
  };
  for (const char* sequence : hostile) {
    SCOPED_TRACE(visible(sequence));
    TempDir dir;
    e2e::write_file(dir / "BULL.ANS", std::string("before") + sequence + "\x1b[1;31mafter\r\n");
    RunResult r = run_qvdb(dir, {"preview", "BULL.ANS"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "before\x1b[0;91;40mafter\x1b[0m\n");
    for (const std::string& found : sequences_in(r.out)) {
      EXPECT_EQ(found.back(), 'm') << visible(found);
    }
  }
}

// 256-colour and 24-bit cells reach the terminal in the same forms.
TEST(PreviewTerminal, ShowsTodaysColours) {
  TempDir dir;
  e2e::write_file(dir / "BULL.ANS", "\x1b[38;5;196mA\x1b[48;2;1;2;3mB\x1b[1;4;5;6tC\x1b[0mD");
  RunResult r = run_qvdb(dir, {"preview", "BULL.ANS"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      "\x1b[0;38;5;196;40mA\x1b[0;38;5;196;48;2;1;2;3mB\x1b[0;38;2;4;5;6;48;2;1;2;3mC\x1b[0mD");
}

TEST(PreviewTerminal, RefusesAMissingBulletinAndABadCommandLine) {
  TempDir dir;
  RunResult missing = run_qvdb(dir, {"preview", "NOSUCH.ANS"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("NOSUCH.ANS"), std::string::npos) << missing.err;

  e2e::write_file(dir / "BULL.ASC", "text");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"preview"}, {"preview", "BULL.ASC", "-o"},
        {"preview", "BULL.ASC", "OTHER.ASC"}}) {
    RunResult r = run_qvdb(dir, args);
    EXPECT_NE(r.status, 0) << args.size();
    EXPECT_EQ(r.out, "") << args.size();
    EXPECT_NE(r.err.find("Try 'qvdb preview --help'"), std::string::npos) << r.err;
  }
}

#if QVDB_ANSILOVE

struct PngSize {
  bool valid = false;
  uint32_t width = 0;
  uint32_t height = 0;
};

uint32_t big_endian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The signature, then the IHDR chunk with the width and height.
PngSize png_size(const std::string& bytes) {
  PngSize size;
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return size;
  }
  size.valid = true;
  size.width = big_endian(bytes, 16);
  size.height = big_endian(bytes, 20);
  return size;
}

std::string render(const TempDir& dir, const std::string& bulletin, const std::string& name) {
  e2e::write_file(dir / (name + ".ANS"), bulletin);
  RunResult r = run_qvdb(dir, {"preview", name + ".ANS", "-o", name + ".png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  return e2e::read_file(dir / (name + ".png"));
}

TEST(PreviewPicture, DrawsAnEightyColumnScreenOneRowPerLine) {
  TempDir dir;
  PngSize bulletin = png_size(render(dir, kAnsiBulletin, "bulletin"));
  ASSERT_TRUE(bulletin.valid);
  // 80 character cells of 8 or 9 pixels, whatever the text's width.
  EXPECT_TRUE(bulletin.width == 80 * 8 || bulletin.width == 80 * 9) << bulletin.width;

  std::string ten_lines;
  for (int i = 0; i < 10; ++i) ten_lines += "line\r\n";
  PngSize two = png_size(render(dir, "one\r\ntwo\r\n", "two"));
  PngSize twelve = png_size(render(dir, "one\r\ntwo\r\n" + ten_lines, "twelve"));
  ASSERT_TRUE(two.valid && twelve.valid);
  EXPECT_EQ(two.width, bulletin.width);
  EXPECT_GT(twelve.height, two.height);
  EXPECT_EQ((twelve.height - two.height) % 10, 0u) << two.height << " " << twelve.height;
}

// A screen taller than a picture shows: its first rows, and a note that
// says so; the command still succeeds.
TEST(PreviewPicture, ShowsTheFirstRowsOfAVeryTallScreen) {
  TempDir dir;
  std::string lines;
  for (size_t i = 0; i < kMaxPictureRows + 100; ++i) lines += "a line of art...\r\n";
  size_t rows = draw_bulletin(lines).rows.size();
  ASSERT_GT(rows, kMaxPictureRows);
  e2e::write_file(dir / "TALL.ANS", lines);
  RunResult r = run_qvdb(dir, {"preview", "TALL.ANS", "-o", "TALL.png"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "qvdb: TALL.png shows the first " + std::to_string(kMaxPictureRows) +
                       " of the screen's " + std::to_string(rows) +
                       " rows (qvdb html shows them all)\n");
  PngSize size = png_size(e2e::read_file(dir / "TALL.png"));
  EXPECT_EQ(size.height, 16 * kMaxPictureRows);
}

TEST(PreviewPicture, DrawsNoCodes) {
  TempDir dir;
  std::string plain = render(dir, "\x1b[1;33;44mHELLO\x1b[0m caller\r\n", "plain");
  std::string coded = render(dir, "@CLS@@MOREON@\x1b[1;33;44mHELLO\x1b[0m caller\r\n@MOREOFF@", "coded");
  std::string other = render(dir, "\x1b[1;33;44mHELLO\x1b[0m callers\r\n", "other");
  ASSERT_TRUE(png_size(plain).valid);
  EXPECT_EQ(coded, plain);
  EXPECT_NE(other, plain);  // the comparison sees a one-letter difference
}

#if QVDB_HAVE_PNG

// A colour of the screen as the page writes it (a cell in ink and
// background of one colour is always a span).
png::Rgb page_rgb(const Screen& screen, ScreenColour colour) {
  std::string html = html_fragment(Screen{{{ScreenCell{'x', colour, colour}}}, screen.rgb});
  size_t at = html.find("<span style=\"color:#");
  unsigned value = static_cast<unsigned>(std::stoul(html.substr(at + 20, 6), nullptr, 16));
  return {static_cast<int>(value >> 16), static_cast<int>(value >> 8 & 255),
          static_cast<int>(value & 255)};
}

// The picture shows the screen qvdb html shows, cell for cell: one 16-pixel
// row per screen row, every blank cell in its background, every letter and
// digit in its ink on its background, nothing in another colour.
TEST(PreviewPicture, DrawsTheScreenOfThePageCellForCell) {
  std::string far = "\x1b[2J\x1b[1;33;44mA\x1b[99999B\x1b[40000;1HZ";
  struct Case {
    const char* name;
    std::string bulletin;
  } cases[] = {
      {"every sequence", samples::every_sequence()},
      {"far down", far},  // the screen's last row, not row 40,000
      // Drawn from TundraDraw's 24-bit cells, not text-mode memory.
      {"today's colours",
       "\x1b[38;5;196mRed\x1b[48;2;10;120;30m Green "
       "\x1b[1;250;250;0tYellow\x1b[0;0;0;255t\x1b[K\r\n"
       "\x1b[0;97;104mBright\x1b[38;5;244;48;5;17mGrey\x1b[0m Plain\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Screen screen = draw_bulletin(c.bulletin);
    png::Picture picture = png::read(render(dir, c.bulletin, "BULL"));
    ASSERT_EQ(picture.error, "");
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 16 * static_cast<int>(screen.rows.size()));
    int letters = 0;
    for (int r = 0; r < static_cast<int>(screen.rows.size()); ++r) {
      const std::vector<ScreenCell>& row = screen.rows[static_cast<size_t>(r)];
      for (int column = 0; column < kScreenColumns; ++column) {
        ScreenCell cell =
            column < static_cast<int>(row.size()) ? row[static_cast<size_t>(column)] : ScreenCell{};
        png::Area area{column * 9, r * 16, column * 9 + 9, r * 16 + 16};
        png::Rgb background = page_rgb(screen, cell.background);
        png::Rgb ink = page_rgb(screen, cell.foreground);
        std::map<png::Rgb, int> inks = png::inks(picture, area, background);
        bool letter = std::isalnum(cell.byte) != 0;
        bool blank = cell.byte == ' ';
        EXPECT_LE(inks.size(), 1u) << "row " << r << " column " << column;
        if (!inks.empty()) {
          EXPECT_LE(png::distance(inks.begin()->first, ink), 8)
              << "row " << r << " column " << column;
        }
        if (blank) {
          EXPECT_TRUE(inks.empty()) << "row " << r << " column " << column;
        }
        if (letter) {
          EXPECT_LE(png::distance(png::most_frequent(picture, area), background), 8)
              << "row " << r << " column " << column;
          EXPECT_FALSE(inks.empty() && !(ink == background)) << "row " << r << " column " << column;
          ++letters;
        }
      }
    }
    EXPECT_GT(letters, 1);
  }
}

#endif

TEST(PreviewPicture, ReportsAPictureThatCannotBeWritten) {
  TempDir dir;
  e2e::write_file(dir / "BULL.ANS", kAnsiBulletin);
  RunResult r = run_qvdb(dir, {"preview", "BULL.ANS", "-o", "missing/dir/out.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err, "");
  EXPECT_FALSE(e2e::file_exists(dir / "missing"));
}

#else

TEST(PreviewPicture, SaysHowToGetLibansiloveWhenBuiltWithoutIt) {
  TempDir dir;
  e2e::write_file(dir / "BULL.ANS", kAnsiBulletin);
  RunResult r = run_qvdb(dir, {"preview", "BULL.ANS", "-o", "out.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("apt-get install libansilove-dev"), std::string::npos) << r.err;
  EXPECT_FALSE(e2e::file_exists(dir / "out.png"));
  // The terminal preview does not need it.
  EXPECT_EQ(run_qvdb(dir, {"preview", "BULL.ANS"}).status, 0);
}

#endif

}  // namespace
