// The caller's screen as HTML for the board's web page. Every character is
// escaped, so no bulletin text can become markup; the page loads nothing
// and runs nothing, and says so to the browser in its security policy.
#ifndef QVDB_HTML_PAGE_H
#define QVDB_HTML_PAGE_H

#include <string>

#include "caller_screen.h"

// The #rrggbb of a PC colour (0-15) as a VGA screen shows it.
const char* pc_colour_rgb(unsigned char colour);

// The screen as one <pre> block, 80 columns wide, light grey on black in a
// monospace font; each run of cells in other colours is a <span> with its
// colours in a style attribute, so the block needs no style sheet of its
// own and can go into any page.
std::string html_fragment(const Screen& screen);

// A whole UTF-8 page holding the fragment alone, with the
// Content-Security-Policy "default-src 'none'; style-src 'unsafe-inline'".
std::string html_page(const Screen& screen);

#endif
