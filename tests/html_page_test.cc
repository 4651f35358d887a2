/*
 * Draws short bulletins with ANSI sequences into a screen and compares the HTML made from it as
 * exact strings. The escaping and colour tests look at the rows alone, cut out of the fragment;
 * the page test looks at what stands around the whole fragment.
 */
#include "html_page.h"

#include <gtest/gtest.h>

#include <string>

#include "caller_screen.h"

namespace {

std::string fragment_of(const std::string& bulletin) { return html_fragment(draw_screen(bulletin)); }

// The rows of a fragment, between the <pre> tag's line and "</pre>".
std::string body_of(const std::string& fragment) {
  size_t start = fragment.find("\">\n");
  // The last closing tag is taken, so one that came through from the text unescaped would stay in
  // the rows and fail the comparison.
  size_t end = fragment.rfind("</pre>\n");
  if (start == std::string::npos || end == std::string::npos || end < start) return "<not a fragment>";
  return fragment.substr(start + 3, end - start - 3);
}

TEST(HtmlPage, EscapesEveryCharacterThatMarkupCouldUse) {
  EXPECT_EQ(body_of(fragment_of("<b>&amp;</pre>\"'")),
            "&lt;b&gt;&amp;amp;&lt;/pre&gt;&quot;&#39;");
  // Text inside a coloured span must be escaped as well.
  EXPECT_EQ(body_of(fragment_of("\x1b[1;31m<script>")),
            "<span style=\"color:#ff5555;background:#000000\">&lt;script&gt;</span>");
}

// Default colours get no span, and a colour still on at a line end is closed and opened again on
// the next row. In the 256-colour case, 196 is 16 + 36 * 5, pure red, and the sequence ending in t
// changes only the background.
TEST(HtmlPage, OneSpanPerRunOfColoursWithinARow) {
  struct Case {
    const char* bulletin;
    const char* rows;
  } cases[] = {
      {"plain \x1b[0;37;40mdefault", "plain default"},
      {"\x1b[1;31mAB\x1b[0mC\x1b[44mD",
       "<span style=\"color:#ff5555;background:#000000\">AB</span>C"
       "<span style=\"color:#aaaaaa;background:#0000aa\">D</span>"},
      {"\x1b[33mA\r\nB",
       "<span style=\"color:#aa5500;background:#000000\">A</span>\n"
       "<span style=\"color:#aa5500;background:#000000\">B</span>"},
      {"\x1b[1;30m\x1b[2C\xc4", "  <span style=\"color:#555555;background:#000000\">\u2500</span>"},
      {"\x1b[38;5;196;48;2;1;2;3mA\x1b[0;250;251;252tB\x1b[0;38;5;232mC",
       "<span style=\"color:#ff0000;background:#010203\">A</span>"
       "<span style=\"color:#ff0000;background:#fafbfc\">B</span>"
       "<span style=\"color:#080808;background:#000000\">C</span>"},
      // An empty first row: the line feed after <pre> is the parser's.
      {"\r\nx\r\n", "\nx\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(body_of(fragment_of(c.bulletin)), c.rows) << c.bulletin;
  EXPECT_EQ(fragment_of("").substr(0, 5), "<pre ");
}

TEST(HtmlPage, ThePageIsTheFragmentUnderAStrictPolicy) {
  Screen screen = draw_screen("\x1b[1;33;44mHELLO\x1b[0m caller");
  std::string page = html_page(screen);
  std::string fragment = html_fragment(screen);
  size_t at = page.find(fragment);
  // Stops here because the offsets below are counted from the match.
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(page.substr(at + fragment.size()), "</body>\n</html>\n");
  std::string head = page.substr(0, at);
  // The encoding is declared within the first 1024 bytes, before any text.
  size_t charset = head.find("<meta charset=\"utf-8\">");
  // A missing charset tag gives npos, the largest size_t, which fails both comparisons.
  EXPECT_LT(charset, head.find("<title>"));
  EXPECT_LT(charset, 1024u);
  // Inline styles must stay allowed, since the spans carry their colours in style attributes.
  EXPECT_NE(head.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
}

}  // namespace
