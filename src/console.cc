#include "console.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

void console_print(const char* message) { fputs(message, stdout); }

void console_printf(const char* format, const char* argument) { printf(format, argument); }

void console_error_line(int error) { console_error_text(strerror(error)); }

void console_error_text(const char* text) {
  // Standard output first, so a terminal shows message and error in order.
  fflush(stdout);
  fprintf(stderr, ": %s\n", text);
  fflush(stderr);
}

void restore_text_cursor() {
  if (!isatty(STDOUT_FILENO)) return;
  // Show the cursor and return it to the terminal's default shape.
  fputs("\x1b[?25h\x1b[0 q", stdout);
  fflush(stdout);
}
