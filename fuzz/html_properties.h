// What must hold for any bulletin shown as a web page (qvdb html), checked
// by html_fuzz and by the test that replays the inputs it once failed on.
// The check returns an empty string when the property holds, else what
// broke.
#ifndef QRVN_FUZZ_HTML_PROPERTIES_H
#define QRVN_FUZZ_HTML_PROPERTIES_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "../tests/screen_text_support.h"
#include "caller_screen.h"
#include "html_page.h"

namespace fuzz {

// A span's opening tag: its colours are two #rrggbb.
inline bool span_tag_at(const std::string& html, size_t pos, size_t& end) {
  static const char kLead[] = "<span style=\"color:";
  if (html.compare(pos, sizeof kLead - 1, kLead) != 0) return false;
  size_t colour = pos + sizeof kLead - 1;
  static const char kMiddle[] = ";background:";
  size_t middle = colour + 7;
  if (middle + sizeof kMiddle - 1 + 7 + 2 > html.size()) return false;
  if (html.compare(middle, sizeof kMiddle - 1, kMiddle) != 0) return false;
  size_t background = middle + sizeof kMiddle - 1;
  if (html.compare(background + 7, 2, "\">") != 0) return false;
  // Each colour a #rrggbb: one of the PC's or of the 256-colour palette,
  // or a 24-bit one.
  auto is_colour = [&](size_t at) {
    if (html[at] != '#') return false;
    for (size_t i = at + 1; i < at + 7; ++i) {
      if (!((html[i] >= '0' && html[i] <= '9') || (html[i] >= 'a' && html[i] <= 'f'))) return false;
    }
    return true;
  };
  end = background + 9;
  return is_colour(colour) && is_colour(background);
}

// The text of the fragment's rows with the tags taken out and the character
// references decoded, or a failure: a '<' that is not one of the fragment's
// own tags, a '>' or an '&' outside them, a span left open or nested.
inline std::string fragment_text(const std::string& fragment, std::string& failure) {
  std::string text;
  // The <pre> tag is the same whatever the bulletin.
  static const std::string kEmpty = html_fragment(Screen{});
  static const std::string kOpen = kEmpty.substr(0, kEmpty.find("\">\n"));
  size_t open_end = kOpen.size();
  if (fragment.compare(0, open_end + 3, kOpen + "\">\n") != 0) {
    failure = "the fragment does not begin with its <pre> tag";
    return text;
  }
  static const char kClose[] = "</pre>\n";
  size_t close = fragment.size() - (sizeof kClose - 1);
  if (fragment.size() < open_end + 3 + sizeof kClose - 1 || fragment.compare(close, std::string::npos, kClose) != 0) {
    failure = "the fragment does not end with </pre>";
    return text;
  }
  bool in_span = false;
  for (size_t i = open_end + 3; i < close;) {
    char c = fragment[i];
    size_t end = 0;
    if (c == '<') {
      if (!in_span && span_tag_at(fragment, i, end)) {
        in_span = true;
        i = end;
      } else if (in_span && fragment.compare(i, 7, "</span>") == 0) {
        in_span = false;
        i += 7;
      } else {
        failure = "a '<' that is not a span tag: " + fragment.substr(i, 20);
        return text;
      }
    } else if (c == '&') {
      static const struct {
        const char* reference;
        char character;
      } kReferences[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}};
      bool known = false;
      for (const auto& r : kReferences) {
        size_t length = strlen(r.reference);
        if (fragment.compare(i, length, r.reference) == 0) {
          text += r.character;
          i += length;
          known = true;
          break;
        }
      }
      if (!known) {
        failure = "an '&' that starts no character reference";
        return text;
      }
    } else if (c == '>' || c == '"' || c == '\'') {
      failure = "an unescaped markup character in the text";
      return text;
    } else if (c == '\n' && in_span) {
      failure = "a span across a line end";
      return text;
    } else {
      text += c;
      ++i;
    }
  }
  if (in_span) failure = "a span left open";
  return text;
}

inline bool same_screen(const Screen& a, const Screen& b) {
  if (a.rows.size() != b.rows.size()) return false;
  for (size_t r = 0; r < a.rows.size(); ++r) {
    if (a.rows[r].size() != b.rows[r].size()) return false;
    for (size_t i = 0; i < a.rows[r].size(); ++i) {
      const ScreenCell& x = a.rows[r][i];
      const ScreenCell& y = b.rows[r][i];
      if (x.byte != y.byte || x.foreground != y.foreground || x.background != y.background)
        return false;
    }
  }
  return true;
}

// Any bytes: the screen drawn from a file is the screen of the bytes it
// shows, it stays within its grid and colours, the fragment is
// the page's <pre> and nothing but its own tags, and its text, decoded, is
// the screen's text.
inline std::string check_html(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Screen screen = draw_bulletin(bytes);
  // Drawn straight from the file, the screen is the one of the file's
  // bytes without its record and its codes.
  Screen copied = draw_screen(without_bbs_codes(std::string(without_sauce(bytes))));
  if (!same_screen(copied, screen)) return "the bulletin's screen is not that of its shown bytes";
  if (screen.rows.empty() || screen.rows.size() > static_cast<size_t>(screen_row_bound(size))) {
    return "the screen has no rows or too many";
  }
  if (screen.rgb.size() > kMaxRgbColours) return "more 24-bit colours than the screen keeps";
  size_t colours = kFirstRgbColour + screen.rgb.size();
  for (const auto& row : screen.rows) {
    if (row.size() > static_cast<size_t>(kScreenColumns)) return "a row wider than the screen";
    for (const ScreenCell& cell : row) {
      if (cell.foreground >= colours || cell.background >= colours)
        return "a cell in a colour the screen lacks";
    }
  }
  std::string fragment = html_fragment(screen);
  std::string failure;
  std::string text = fragment_text(fragment, failure);
  if (!failure.empty()) return failure;
  if (text != screen_text(screen)) return "the fragment's text is not the screen's";
  std::string page = html_page(screen);
  size_t at = page.find(fragment);
  if (at == std::string::npos || page.compare(at + fragment.size(), std::string::npos, "</body>\n</html>\n") != 0) {
    return "the page does not end with the fragment";
  }
  // So is everything before it.
  static const std::string kEmptyPage = html_page(Screen{});
  static const std::string kHead = kEmptyPage.substr(0, kEmptyPage.find("<pre"));
  if (page.compare(0, at, kHead) != 0) return "the page's head depends on the bulletin";
  return {};
}

}  // namespace fuzz

#endif
