#include "terminal_text.h"

#include <cstdio>
#include <cstring>

#include "code_page.h"

namespace {

constexpr char kEscape = '\x1b';
// The ANSI colour number of each PC colour.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_number(std::string& out, unsigned n) { out += std::to_string(n); }

// ";38;5;n" or ";48;2;r;g;b" and the like: the SGR parameters of a colour.
void append_colour(std::string& out, const Screen& screen, ScreenColour colour, bool ink) {
  out += ';';
  if (colour < 16) {
    unsigned base = ink ? (colour < 8 ? 30 : 90) : (colour < 8 ? 40 : 100);
    append_number(out, base + static_cast<unsigned>(kAnsiColour[colour & 7]));
  } else if (colour < kPaletteColours) {
    out += ink ? "38;5;" : "48;5;";
    append_number(out, colour);
  } else {
    uint32_t rgb = screen_colour_rgb(screen, colour);
    out += ink ? "38;2;" : "48;2;";
    append_number(out, rgb >> 16 & 0xff);
    out += ';';
    append_number(out, rgb >> 8 & 0xff);
    out += ';';
    append_number(out, rgb & 0xff);
  }
}

bool default_colours(const ScreenCell& cell) {
  return cell.foreground == kDefaultForeground && cell.background == kDefaultBackground;
}

// The final bytes of the sequences that only draw.
bool draws(char final) { return final != '\0' && std::strchr("mABCDEHfsuJK", final) != nullptr; }

void append_shown(std::string& out, unsigned char c) {
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", c);
  out += hex;
}

}  // namespace

void append_terminal_row(std::string& out, const Screen& screen, size_t r) {
  const std::vector<ScreenCell>& cells = screen.rows[r];
  bool coloured = false;
  for (size_t i = 0; i < cells.size(); ++i) {
    const ScreenCell& cell = cells[i];
    bool change = i == 0 ? !default_colours(cell)
                         : cell.foreground != cells[i - 1].foreground ||
                               cell.background != cells[i - 1].background;
    if (change) {
      out += kEscape;
      out += "[0";
      if (!default_colours(cell)) {
        append_colour(out, screen, cell.foreground, true);
        append_colour(out, screen, cell.background, false);
      }
      out += 'm';
      coloured = !default_colours(cell);
    }
    append_utf8(out, screen_glyph(cell, screen.page));
  }
  if (coloured) {
    out += kEscape;
    out += "[0m";
  }
}

std::string terminal_safe(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == static_cast<unsigned char>(kEscape)) {
      size_t end = i + 1;
      if (end < text.size() && text[end] == '[') {
        ++end;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';'))
          ++end;
      }
      if (end > i + 1 && end < text.size() && draws(text[end])) {
        out.append(text, i, end + 1 - i);
        i = end + 1;
      } else {
        append_shown(out, c);
        ++i;
      }
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // A C1 control in UTF-8 (U+009B is a control sequence's start too).
      append_shown(out, c);
      append_shown(out, static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\b') || c == 0x7f) {
      append_shown(out, c);
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
      ++i;
    }
  }
  return out;
}
