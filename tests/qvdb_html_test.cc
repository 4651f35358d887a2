// qvdb html end to end: its command line and the file it writes, then the
// page in a real browser (headless chromium) against what qvdb preview
// shows of the same bulletin: the text on the terminal and the picture that
// libansilove draws.
//
// QVDB_HTML_SCREENSHOT=FILE.png keeps the browser's screenshot of the
// example bulletin (docs/html-page.png is one).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "browser_support.h"
#include "caller_screen.h"
#include "e2e_support.h"
#include "html_page.h"
#include "screen_samples.h"
#include "screen_text_support.h"
#if QVDB_HAVE_PNG
#include "png_support.h"
#endif

namespace {

using e2e::RunResult;
using e2e::TempDir;

RunResult run_qvdb(const TempDir& dir, const std::vector<std::string>& args, e2e::RunOptions options = {}) {
  return e2e::run_program(QVDB_BINARY, dir.path, args, options);
}

const std::string kUsage = "usage: qvdb html BULLETIN -o PAGE.html [--fragment] [--code-page N]\n";

// A small bulletin in qrvn's form: clear screen, more-prompt codes, colour
// sequences, a cursor move, CP437 line drawing, CR LF line ends, the trailer.
const std::string kBulletin =
    "\x1b[2J@MOREON@\x1b[40m\x1b[3C\x1b[0;1;36mTitle\r\n"
    "\x1b[0;36m\xda\xc4\xc4\xbf\x1b[0;37;40m A caf\x82 \x1b[1;31;40mAnna\x1b[0;37;40m\r\n"
    "@MOREOFF@\r\n\x1b[0m255D";

TEST(HtmlCommand, PrintsItsUsageAndRefusesABadCommandLine) {
  TempDir dir;
  e2e::write_file(dir / "BULL.ANS", kBulletin);
  RunResult help = run_qvdb(dir, {"html", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind(kUsage, 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");

  struct Bad {
    std::vector<std::string> args;
    std::string mistake;
  };
  const std::vector<Bad> bad = {
      {{"html"}, "missing -o PAGE.html"},
      {{"html", "BULL.ANS"}, "missing -o PAGE.html"},
      {{"html", "-o", "PAGE.html"}, "missing BULLETIN"},
      {{"html", "BULL.ANS", "-o"}, "missing PAGE.html after -o"},
      {{"html", "BULL.ANS", "-o", ""}, "missing PAGE.html after -o"},
      {{"html", "BULL.ANS", "-o", "PAGE.html", "-o", "B"}, "-o given twice"},
      {{"html", "BULL.ANS", "OTHER.ANS", "-o", "PAGE.html"}, "unexpected argument 'OTHER.ANS'"},
      {{"html", "BULL.ANS", "-o", "PAGE.html", "--fragmnet"}, "unknown option '--fragmnet'"},
  };
  for (const Bad& b : bad) {
    RunResult r = run_qvdb(dir, b.args);
    EXPECT_EQ(r.status, 2) << b.mistake;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qvdb: html: " + b.mistake +
                         "\nTry 'qvdb html --help' for more information.\n");
  }
  EXPECT_EQ(e2e::list_dir(dir.path), std::vector<std::string>{"BULL.ANS"});
}

TEST(HtmlCommand, WritesThePageAroundTheFragment) {
  TempDir dir;
  e2e::write_file(dir / "BULL.ANS", kBulletin);
  e2e::write_file(dir / "PAGE.html", "yesterday's page");
  RunResult page = run_qvdb(dir, {"html", "BULL.ANS", "-o", "PAGE.html"});
  RunResult fragment = run_qvdb(dir, {"html", "--fragment", "BULL.ANS", "-o", "PRE.html"});
  ASSERT_EQ(page.status, 0) << page.err;
  ASSERT_EQ(fragment.status, 0) << fragment.err;
  EXPECT_EQ(page.out + page.err + fragment.out + fragment.err, "");
  // A web server publishes every file of the page's directory: the lock
  // taken is the bulletin's directory's, and none is left beside the page.
  TempDir www;
  ASSERT_EQ(run_qvdb(dir, {"html", "BULL.ANS", "-o", www / "PAGE.html"}).status, 0);
  EXPECT_EQ(e2e::list_dir(www.path), std::vector<std::string>{"PAGE.html"});
  EXPECT_FALSE(e2e::file_exists(www / e2e::kLockFile));

  std::string html = e2e::read_file(dir / "PAGE.html");
  std::string pre = e2e::read_file(dir / "PRE.html");
  EXPECT_EQ(pre.compare(0, 5, "<pre "), 0) << pre;
  EXPECT_EQ(pre.find("<pre", 1), std::string::npos);
  EXPECT_EQ(pre.substr(pre.size() - 7), "</pre>\n");
  size_t at = html.find(pre);
  ASSERT_NE(at, std::string::npos) << html;
  EXPECT_EQ(html.find(pre, at + 1), std::string::npos);
  std::string head = html.substr(0, at);
  EXPECT_EQ(head.compare(0, 15, "<!DOCTYPE html>"), 0);
  EXPECT_NE(head.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(head.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "style-src 'unsafe-inline'\">"),
            std::string::npos);
  // Nothing that fetches or runs.
  for (const char* word : {"<script", "<link", "<img", "src=", "href=", "url(", "@import"}) {
    EXPECT_EQ(html.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(e2e::list_dir(dir.path), (std::vector<std::string>{"BULL.ANS", "PAGE.html", "PRE.html"}));
}

// -o - writes the page (or the fragment) to standard output, and no file.
TEST(HtmlCommand, WritesToStandardOutputForADash) {
  TempDir dir;
  e2e::write_file(dir / "BULL.ANS", kBulletin);
  for (const char* form : {"", "--fragment"}) {
    auto args = [&](const char* page) {
      std::vector<std::string> a = {"html", "BULL.ANS", "-o", page};
      if (*form != '\0') a.push_back(form);
      return a;
    };
    RunResult file = run_qvdb(dir, args("PAGE.html"));
    RunResult out = run_qvdb(dir, args("-"));
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(out.out, e2e::read_file(dir / "PAGE.html")) << form;
    EXPECT_EQ(e2e::list_dir(dir.path), (std::vector<std::string>{"BULL.ANS", "PAGE.html"}));
  }
}

TEST(HtmlCommand, NeverWritesOverTheBulletin) {
  TempDir dir;
  e2e::write_file(dir / "BULL.ANS", kBulletin);
  ASSERT_EQ(link((dir / "BULL.ANS").c_str(), (dir / "HARD.ANS").c_str()), 0);
  ASSERT_EQ(symlink("BULL.ANS", (dir / "SOFT.ANS").c_str()), 0);
  for (const char* page : {"BULL.ANS", "./BULL.ANS", "HARD.ANS", "SOFT.ANS"}) {
    RunResult r = run_qvdb(dir, {"html", "BULL.ANS", "-o", page});
    EXPECT_EQ(r.status, 1) << page;
    EXPECT_EQ(r.err, std::string("qvdb: the output ") + page + " is the input BULL.ANS; nothing written\n");
    EXPECT_EQ(e2e::read_file(dir / "BULL.ANS"), kBulletin) << page;
  }
  // The bulletin read through a link is the same file too.
  RunResult r = run_qvdb(dir, {"html", "SOFT.ANS", "-o", "BULL.ANS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(e2e::read_file(dir / "BULL.ANS"), kBulletin);
  EXPECT_EQ(e2e::list_dir(dir.path), (std::vector<std::string>{"BULL.ANS", "HARD.ANS", "SOFT.ANS"}));
}

// The screen has 1,000 rows, and a cursor sent further down stops on the
// last one.
TEST(HtmlCommand, AMoveFarDownStopsAtTheScreensLastRow) {
  TempDir dir;
  for (const std::string& bulletin :
       {std::string("\x1b[99999B"), std::string("top\x1b[40000;1Hlast")}) {
    e2e::write_file(dir / "BULL.ANS", bulletin);
    RunResult r = run_qvdb(dir, {"html", "--fragment", "BULL.ANS", "-o", "PRE.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string pre = e2e::read_file(dir / "PRE.html");
    size_t start = pre.find("\">\n") + 3;
    std::string rows = pre.substr(start, pre.rfind("</pre>") - start);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n') + 1, 1000) << bulletin.size();
  }
  std::string pre = e2e::read_file(dir / "PRE.html");
  EXPECT_NE(pre.find("top\n\n"), std::string::npos);
  EXPECT_NE(pre.find("\nlast</pre>"), std::string::npos);
}

TEST(HtmlCommand, ReportsFilesItCannotReadOrWrite) {
  TempDir dir;
  RunResult missing = run_qvdb(dir, {"html", "NOSUCH.ANS", "-o", "PAGE.html"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "qvdb: cannot read NOSUCH.ANS: No such file or directory\n");

  e2e::write_file(dir / "BULL.ANS", kBulletin);
  RunResult no_dir = run_qvdb(dir, {"html", "BULL.ANS", "-o", "missing/PAGE.html"});
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_EQ(no_dir.err.rfind("qvdb: cannot write missing/PAGE.html: ", 0), 0u) << no_dir.err;

  // A page cut short by a full disk never replaces the old one.
  e2e::write_file(dir / "PAGE.html", "yesterday's page");
  e2e::RunOptions small;
  small.file_size_limit = 100;
  RunResult full = run_qvdb(dir, {"html", "BULL.ANS", "-o", "PAGE.html"}, small);
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write PAGE.html"), std::string::npos) << full.err;
  EXPECT_EQ(e2e::read_file(dir / "PAGE.html"), "yesterday's page");
  EXPECT_EQ(e2e::list_dir(dir.path), (std::vector<std::string>{"BULL.ANS", "PAGE.html"}));
}

// ---------------------------------------------------------------------------
// In the browser.
// ---------------------------------------------------------------------------

// qrvn's bulletin for part 212 of the example database: names and capitals
// in their colours, a name on a red background, the title underline.
std::string example_bulletin() {
  TempDir dir;
  std::string examples = std::string(QRVN_SOURCE_DIR) + "/examples/";
  e2e::write_file(dir / "QRVN.CFG", e2e::read_file(examples + "QRVN.CFG"));
  e2e::write_file(dir / "DATABASE.QV", e2e::read_file(examples + "DATABASE.QV"));
  RunResult run = e2e::run_qrvn(dir.path, {"n212"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  return e2e::read_file(dir / "QRVN.ANS");
}

// Every foreground on every background, normal and bold, and the line
// drawing of a box, with the trailer.
std::string colour_sampler() {
  std::string bulletin = "\x1b[2J";
  for (int background = 0; background < 8; ++background) {
    for (int bright = 0; bright < 2; ++bright) {
      for (int colour = 0; colour < 8; ++colour) {
        bulletin += "\x1b[" + std::to_string(bright) + ";3" + std::to_string(colour) + ";4" +
                    std::to_string(background) + "mAb";
      }
    }
    bulletin += "\x1b[0m \x1b[1;3" + std::to_string(background) + "mbold\x1b[0;3" +
                std::to_string(background) + "m plain\r\n";
  }
  bulletin +=
      "\x1b[0;33m\xc9\xcd\xcd\xcd\xcd\xbb \xda\xc4\xc2\xc4\xbf \xb0\xb1\xb2\xdb\r\n"
      "\xba\x1b[1;37;44m Sea \x1b[0;33m\xba \xc3\xc4\xc5\xc4\xb4\r\n"
      "\xc8\xcd\xcd\xcd\xcd\xbc \xc0\xc4\xc1\xc4\xd9\x1b[5CCaf\x82 \x1b[1;32;41m\x1b[2CGreen\x1b[0m\r\n"
      "\r\n\x1b[0m255D";
  return bulletin;
}

// A bulletin whose text is markup, character references and quotes, in and
// out of colour.
const std::string kHostile =
    "\x1b[2J<script>document.title='owned'</script> & &amp; \"quoted\" 'single'\r\n"
    "\x1b[1;31;40m</pre><b>bold?</b><!-- note -->\x1b[0;37;40m <img src=x onerror=alert(1)>\r\n"
    "<style>*{color:red}</style> ]]> <?php ?> &lt;\x1b[1;33;44m\"<>&'\x1b[0m\r\n";

// qvdb preview's terminal text with the colours stripped: its colour
// sequences taken out, the screen clear at the start dropped and each
// cursor-forward sequence as the blanks it moves over.
std::string plain_terminal_text(const std::string& terminal) {
  std::string out;
  for (size_t i = 0; i < terminal.size(); ++i) {
    if (terminal[i] != '\x1b' || i + 1 >= terminal.size() || terminal[i + 1] != '[') {
      out += terminal[i];
      continue;
    }
    size_t final = terminal.find_first_not_of("0123456789;", i + 2);
    if (final == std::string::npos) break;
    std::string parameter = terminal.substr(i + 2, final - i - 2);
    char command = terminal[final];
    if (command == 'C') {
      out.append(static_cast<size_t>(parameter.empty() ? 1 : std::stoi(parameter)), ' ');
    } else if (command == 'J') {
      EXPECT_EQ(out, "") << "a screen clear after text";
    } else {
      EXPECT_EQ(command, 'm') << "a sequence this comparison does not know";
    }
    i = final;
  }
  return out;
}

class HtmlInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = browser::find_chromium();
    if (chromium_.empty()) {
      GTEST_SKIP() << "chromium is not on PATH (apt-get install chromium): the page is not checked in a browser";
    }
    ASSERT_TRUE(browser_.start(chromium_, dir_.path)) << browser_.error;
  }

  // Writes the bulletin, makes its page and opens it in the browser.
  void open_page(const std::string& bulletin) {
    e2e::write_file(dir_ / "BULL.ANS", bulletin);
    RunResult made = run_qvdb(dir_, {"html", "BULL.ANS", "-o", "PAGE.html"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(browser_.open("file://" + dir_ / "PAGE.html")) << browser_.error << "\n"
                                                               << e2e::read_file(dir_ / "chromium.log");
  }

  // Opens a page made of the screen as it stands.
  void open_screen(const Screen& screen, const std::string& name) {
    e2e::write_file(dir_ / name, html_page(screen));
    ASSERT_TRUE(browser_.open("file://" + dir_ / name)) << browser_.error;
  }

#if QVDB_HAVE_PNG
  // The browser's picture of the page's screen.
  png::Picture screenshot_of_screen() {
    double width =
        std::stod(browser_.evaluate("document.querySelector('pre').getBoundingClientRect().width"));
    double height = std::stod(
        browser_.evaluate("document.querySelector('pre').getBoundingClientRect().height"));
    return png::read(browser_.screenshot(static_cast<int>(std::ceil(width)),
                                         static_cast<int>(std::ceil(height))));
  }
#endif

  std::string preview_text() {
    RunResult preview = run_qvdb(dir_, {"preview", "BULL.ANS"});
    EXPECT_EQ(preview.status, 0) << preview.err;
    return plain_terminal_text(preview.out);
  }

  TempDir dir_;
  std::string chromium_;
  browser::Browser browser_;
};

TEST_F(HtmlInBrowser, ShowsTheTextThatPreviewShows) {
  // The last one begins with an empty line, which the page must keep.
  for (const std::string& bulletin : {example_bulletin(), colour_sampler(), kBulletin,
                                      std::string("\r\n\x1b[1;32mgreen\r\n\x1b[0m255D")}) {
    open_page(bulletin);
    std::string expected = preview_text();
    EXPECT_NE(expected.find("255D"), std::string::npos);
    EXPECT_EQ(browser_.evaluate("document.body.innerText"), expected) << browser_.error;
  }
}

TEST_F(HtmlInBrowser, ShowsMarkupInTheBulletinAsText) {
  open_page(kHostile);
  EXPECT_EQ(browser_.evaluate("document.body.innerText"), preview_text()) << browser_.error;
  EXPECT_EQ(browser_.evaluate("document.title"), "Bulletin");
  // One <pre> of <span>s in the body, and no other element anywhere but the
  // page's own.
  EXPECT_EQ(browser_.evaluate("[...document.body.querySelectorAll('*')].map(e => e.tagName)"
                              ".filter(t => t != 'SPAN').join()"),
            "PRE");
  EXPECT_EQ(browser_.evaluate("[...document.querySelectorAll('*')].map(e => e.tagName)"
                              ".filter(t => t != 'SPAN').join()"),
            "HTML,HEAD,META,META,META,TITLE,BODY,PRE");
  EXPECT_EQ(browser_.evaluate("document.querySelectorAll('pre > span').length"), "2");
}

#if QVDB_HAVE_PNG

// Every glyph the page can show, 64 to a row, each row of them above a row
// of blanks: in a background colour, or in the default black. The page
// must draw each glyph inside its own row, where the coloured row below
// paints nothing over it: an underscore sits in the last pixels of its
// row, where a line box shorter than the font's paints the next row's
// background over it.
TEST_F(HtmlInBrowser, DrawsEveryGlyphWholeAboveAColouredRow) {
  FILE* fonts = popen("fc-list 'DejaVu Sans Mono' file 2>/dev/null", "r");
  char line[256];
  bool dejavu = fonts != nullptr && fgets(line, sizeof line, fonts) != nullptr;
  if (fonts != nullptr) pclose(fonts);
  if (!dejavu) {
    GTEST_SKIP() << "DejaVu Sans Mono is not installed (apt-get install fonts-dejavu-core): the page's "
                    "rows are fitted to it";
  }
  constexpr int kGlyphsPerRow = 64;
  auto glyph_rows = [](unsigned char background) {
    Screen screen;
    for (int first = 0; first < 256; first += kGlyphsPerRow) {
      std::vector<ScreenCell> glyphs;
      for (int b = first; b < first + kGlyphsPerRow; ++b)
        glyphs.push_back({static_cast<unsigned char>(b), 7, 0});
      screen.rows.push_back(glyphs);
      screen.rows.push_back(
          std::vector<ScreenCell>(kScreenColumns, ScreenCell{' ', 7, background}));
    }
    return screen;
  };
  open_screen(glyph_rows(1), "COLOURED.html");
  png::Picture coloured = screenshot_of_screen();
  open_screen(glyph_rows(0), "BLACK.html");
  png::Picture black = screenshot_of_screen();
  ASSERT_EQ(coloured.error, "");
  ASSERT_EQ(black.error, "");
  ASSERT_EQ(coloured.height, black.height);
  ASSERT_EQ(coloured.width, black.width);
  ASSERT_EQ(coloured.height % 8, 0) << coloured.height;
  int row_height = coloured.height / 8;
  double cell_width = coloured.width / 80.0;

  // The double-line box corners reach the very edges of their row, and
  // their smoothing leaves a pixel or two of a faint grey beyond it.
  constexpr int kSmoothing = 48;
  int differing = 0;
  int spilled = 0;
  for (int y = 0; y < coloured.height; ++y) {
    bool glyph_row = y / row_height % 2 == 0;
    for (int x = 0; x < static_cast<int>(kGlyphsPerRow * cell_width); ++x) {
      if (glyph_row && !(coloured.at(x, y) == black.at(x, y))) ++differing;
      if (!glyph_row && png::distance(black.at(x, y), png::Rgb{}) > kSmoothing) ++spilled;
    }
  }
  EXPECT_EQ(differing, 0) << "pixels of glyphs painted over by the row below";
  EXPECT_EQ(spilled, 0) << "pixels of glyphs outside their row";

  // The underscore (0x5F: row 1, column 31) has its ink on the page.
  png::Area underscore{static_cast<int>(31 * cell_width), 2 * row_height,
                       static_cast<int>(32 * cell_width), 3 * row_height};
  EXPECT_GT(png::distance(png::ink(coloured, underscore, png::Rgb{}), png::Rgb{}), 40);
}

#endif

#if QVDB_ANSILOVE && QVDB_HAVE_PNG

// Code points of a UTF-8 line.
std::vector<std::string> characters(const std::string& line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(line.substr(i, n));
    i += n;
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

// Where the screen's cells are on a picture of it.
struct Grid {
  double cell_width;
  double row_height;
  // Pixels left out at the sides and at the top and bottom of a cell: on
  // the page, those that its neighbours' smoothing and line boxes reach.
  double margin_x;
  double margin_y;
  png::Area cells(int row, int column, int count) const {
    return {static_cast<int>(std::ceil(column * cell_width + margin_x)),
            static_cast<int>(std::ceil(row * row_height + margin_y)),
            static_cast<int>(std::floor((column + count) * cell_width - margin_x)),
            static_cast<int>(std::floor((row + 1) * row_height - margin_y))};
  }
};

bool is_letter(const std::string& c) { return c.size() == 1 && std::isalpha(static_cast<unsigned char>(c[0])); }

// Compares the page's screenshot with libansilove's picture of the same
// bulletin, cell by cell: the background of every blank cell, and the
// background and the ink of every run of letters in one colour. The
// letters themselves differ (another font, smoothed), their colours do not.
void compare_pictures(const png::Picture& page, const Grid& page_grid, const png::Picture& ansilove,
                      const Grid& ansilove_grid, const std::vector<std::string>& lines) {
  constexpr int kTolerance = 48;  // the palette's colours differ by 85 or more
  int words = 0;
  for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
    std::vector<std::string> text = characters(lines[static_cast<size_t>(row)]);
    for (int column = 0; column < 80;) {
      std::string c = column < static_cast<int>(text.size()) ? text[static_cast<size_t>(column)] : " ";
      if (c == " ") {
        png::Rgb want = png::most_frequent(ansilove, ansilove_grid.cells(row, column, 1));
        png::Rgb got = png::most_frequent(page, page_grid.cells(row, column, 1));
        EXPECT_LE(png::distance(got, want), 8)
            << "blank at row " << row << " column " << column << ": " << png::hex(got) << " for " << png::hex(want);
        ++column;
        continue;
      }
      if (!is_letter(c)) {
        ++column;
        continue;
      }
      // A run of letters that libansilove draws in one background and ink.
      png::Rgb background = png::most_frequent(ansilove, ansilove_grid.cells(row, column, 1));
      std::map<png::Rgb, int> first_ink = png::inks(ansilove, ansilove_grid.cells(row, column, 1), background);
      int end = column + 1;
      while (end < static_cast<int>(text.size()) && is_letter(text[static_cast<size_t>(end)])) {
        png::Rgb b = png::most_frequent(ansilove, ansilove_grid.cells(row, end, 1));
        std::map<png::Rgb, int> i = png::inks(ansilove, ansilove_grid.cells(row, end, 1), b);
        if (!(b == background) || i.size() != first_ink.size() ||
            (!i.empty() && !(i.begin()->first == first_ink.begin()->first))) {
          break;
        }
        ++end;
      }
      ASSERT_LE(first_ink.size(), 1u) << "libansilove drew one cell in two inks";
      png::Rgb want_ink = first_ink.empty() ? background : first_ink.begin()->first;
      png::Area area = page_grid.cells(row, column, end - column);
      png::Rgb got_background = png::most_frequent(page, area);
      png::Rgb got_ink = png::ink(page, area, got_background);
      std::string word;
      for (int k = column; k < end; ++k) word += text[static_cast<size_t>(k)];
      EXPECT_LE(png::distance(got_background, background), 8)
          << "\"" << word << "\" at row " << row << ": background " << png::hex(got_background) << " for "
          << png::hex(background);
      EXPECT_LE(png::distance(got_ink, want_ink), kTolerance)
          << "\"" << word << "\" at row " << row << ": ink " << png::hex(got_ink) << " for " << png::hex(want_ink);
      ++words;
      column = end;
    }
  }
  EXPECT_GT(words, 10);
}

TEST_F(HtmlInBrowser, ShowsTheColoursOfLibansilovesPicture) {
  struct Case {
    const char* name;
    std::string bulletin;
  } cases[] = {{"example", example_bulletin()},
               {"sampler", colour_sampler()},
               {"every sequence", samples::every_sequence()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open_page(c.bulletin);
    std::vector<std::string> lines = lines_of(screen_text(draw_bulletin(c.bulletin)));
    int rows = static_cast<int>(lines.size());

    RunResult drawn = run_qvdb(dir_, {"preview", "BULL.ANS", "-o", "BULL.png"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    png::Picture ansilove = png::read(e2e::read_file(dir_ / "BULL.png"));
    ASSERT_EQ(ansilove.error, "");
    ASSERT_EQ(ansilove.height % rows, 0) << ansilove.height << " pixels for " << rows << " rows";
    Grid ansilove_grid{ansilove.width / 80.0, static_cast<double>(ansilove.height / rows), 0, 0};

    double width = std::stod(browser_.evaluate("document.querySelector('pre').getBoundingClientRect().width"));
    double height = std::stod(browser_.evaluate("document.querySelector('pre').getBoundingClientRect().height"));
    std::string shot = browser_.screenshot(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    png::Picture page = png::read(shot);
    ASSERT_EQ(page.error, "") << browser_.error;
    Grid page_grid{width / 80.0, height / rows, 1.5, 2};
    const char* keep = getenv("QVDB_HTML_SCREENSHOT");
    if (keep != nullptr && std::string(c.name) == "example") e2e::write_file(keep, shot);

    compare_pictures(page, page_grid, ansilove, ansilove_grid, lines);
  }
}

#else

TEST_F(HtmlInBrowser, ShowsTheColoursOfLibansilovesPicture) {
  GTEST_SKIP() << "qvdb was built without libansilove (or the tests without libpng): "
                  "no picture to compare the page with (apt-get install libansilove-dev libpng-dev, then "
                  "configure again)";
}

#endif

}  // namespace
