#include "html_page.h"

#include <cstdio>

#include "code_page.h"

namespace {

constexpr const char* kPalette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// The line height is the first font's full height (DejaVu Sans Mono at
// 16 pixels: its ascent and descent, 15 and 4 pixels once rounded), so
// that each row's line box holds all of its glyphs, the underscore in its
// last pixel row included, and each coloured span's background, which is
// as tall as the font, covers exactly its row: the backgrounds and the box
// drawing of one row meet those of the next, and neither paints over the
// other's glyphs. A shorter line box lets the next row's background cover
// the last pixel row of this one.
constexpr const char* kPreStyle =
    "margin:0;padding:0;width:80ch;font-family:'DejaVu Sans Mono','Liberation Mono',"
    "Consolas,'Courier New',monospace;font-size:16px;line-height:19px;font-weight:normal;"
    "white-space:pre;color:#aaaaaa;background:#000000";

bool default_colours(const ScreenCell& cell) {
  return cell.foreground == kDefaultForeground && cell.background == kDefaultBackground;
}

bool same_colours(const ScreenCell& a, const ScreenCell& b) {
  return a.foreground == b.foreground && a.background == b.background;
}

// Every character that could end a text node or an attribute value is a
// character reference; glyphs are never controls.
void append_escaped(std::string& out, int u) {
  switch (u) {
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '&':
      out += "&amp;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&#39;";
      return;
    default:
      append_utf8(out, u);
  }
}

// The #rrggbb of a colour of the screen.
void append_colour(std::string& out, const Screen& screen, ScreenColour colour) {
  if (colour < 16) {
    out += pc_colour_rgb(static_cast<unsigned char>(colour));
    return;
  }
  char rgb[8];
  std::snprintf(rgb, sizeof rgb, "#%06x",
                static_cast<unsigned>(screen_colour_rgb(screen, colour) & 0xffffff));
  out += rgb;
}

void append_row(std::string& out, const Screen& screen, const std::vector<ScreenCell>& cells) {
  for (size_t start = 0; start < cells.size();) {
    size_t end = start + 1;
    while (end < cells.size() && same_colours(cells[end], cells[start])) ++end;
    bool span = !default_colours(cells[start]);
    if (span) {
      out += "<span style=\"color:";
      append_colour(out, screen, cells[start].foreground);
      out += ";background:";
      append_colour(out, screen, cells[start].background);
      out += "\">";
    }
    for (size_t i = start; i < end; ++i) append_escaped(out, screen_glyph(cells[i], screen.page));
    if (span) out += "</span>";
    start = end;
  }
}

}  // namespace

const char* pc_colour_rgb(unsigned char colour) { return kPalette[colour & 15]; }

namespace {

void append_fragment(std::string& out, const Screen& screen) {
  out += "<pre style=\"";
  out += kPreStyle;
  // The parser drops one line feed straight after <pre>: this one, so that
  // an empty first row is kept.
  out += "\">\n";
  for (size_t r = 0; r < screen.rows.size(); ++r) {
    if (r > 0) out += '\n';
    append_row(out, screen, screen.rows[r]);
  }
  out += "</pre>\n";
}

}  // namespace

std::string html_fragment(const Screen& screen) {
  std::string out;
  append_fragment(out, screen);
  return out;
}

std::string html_page(const Screen& screen) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
      "'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width\">\n"
      "<title>Bulletin</title>\n"
      "</head>\n"
      "<body style=\"margin:0;background:#000000\">\n";
  append_fragment(out, screen);  // in place: a tall screen's page is large
  out +=
      "</body>\n"
      "</html>\n";
  return out;
}
