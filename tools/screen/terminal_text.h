// What qvdb writes to the operator's terminal of a bulletin's bytes. The
// terminal must only draw: a sequence that makes it answer (a cursor
// report, a window report), set its title, write its clipboard or load
// anything would type into root's shell or change the terminal itself.
#ifndef QVDB_TERMINAL_TEXT_H
#define QVDB_TERMINAL_TEXT_H

#include <string>

#include "caller_screen.h"

// Screen row r for a UTF-8 terminal: its glyphs, and before each run of
// cells in other colours than the terminal's own the SGR sequence of those
// colours (16, 256 or 24-bit), and a reset after the last such run. Nothing
// else: no cursor move, no control byte. The caller puts a line feed
// between rows.
void append_terminal_row(std::string& out, const Screen& screen, size_t r);

// Text in UTF-8 with its escape sequences kept only when they draw: SGR
// (ESC[...m), the cursor moves (A B C D E H f s u) and the erasures (J K),
// with parameters of digits and ';' alone. Any other ESC, and every control
// byte but tab, line feed, carriage return and backspace (a C1 control's
// UTF-8 too), is shown as \xNN, so that what follows it is plain text.
std::string terminal_safe(const std::string& text);

#endif
