// What a reader of a drawn screen sees, without the colours: the tests' and
// the fuzzers' account of a screen, against which the page and the
// terminal's text are held.
#ifndef QRVN_TESTS_SCREEN_TEXT_SUPPORT_H
#define QRVN_TESTS_SCREEN_TEXT_SUPPORT_H

#include <string>

#include "caller_screen.h"
#include "code_page.h"

// The characters of the screen as UTF-8 (in the screen's code page), its
// rows joined by line feeds.
inline std::string screen_text(const Screen& screen) {
  std::string text;
  for (size_t r = 0; r < screen.rows.size(); ++r) {
    if (r > 0) text += '\n';
    for (const ScreenCell& cell : screen.rows[r])
      append_utf8(text, screen_glyph(cell, screen.page));
  }
  return text;
}

#endif
