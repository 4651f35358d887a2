#include "console.h"

#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace {

// The longest transcript of a run (banner, searching, found, two finished
// lines with 59-character paths, the failure messages) is under 600 bytes.
constexpr size_t kHeldCapacity = 4096;

// The console's own state for the one run of the process.
struct Held {
  bool holding = false;
  size_t length = 0;
  char bytes[kHeldCapacity];
};
Held held;

void release() {
  if (!held.holding) return;
  fwrite(held.bytes, 1, held.length, stdout);
  held.holding = false;
  held.length = 0;
}

void print_formatted(const char* format, va_list arguments) {
  if (!held.holding) {
    vprintf(format, arguments);
    return;
  }
  size_t room = kHeldCapacity - held.length;
  va_list copy;
  va_copy(copy, arguments);
  int n = vsnprintf(held.bytes + held.length, room, format, copy);
  va_end(copy);
  if (n >= 0 && static_cast<size_t>(n) < room) {
    held.length += static_cast<size_t>(n);
    return;
  }
  // Never lose output: what does not fit is printed with all before it.
  release();
  vprintf(format, arguments);
}

}  // namespace

void console_print(const char* message) { console_printf("%s", message); }

void console_printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  print_formatted(format, arguments);
  va_end(arguments);
}

void console_error_text(const char* text) {
  release();
  // Standard output first, so a terminal shows message and error in order.
  fflush(stdout);
  fprintf(stderr, ": %s\n", text);
  fflush(stderr);
}

void console_note(const char* format, ...) {
  fflush(stdout);
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
  fflush(stderr);
}

void restore_text_cursor() {
  if (!isatty(STDOUT_FILENO)) return;
  // Show the cursor and return it to the terminal's default shape.
  fputs("\x1b[?25h\x1b[0 q", stdout);
  fflush(stdout);
}

void console_hold_output() {
  held.holding = true;
  held.length = 0;
}

void console_end_run(int status) {
  if (status != 0) release();
  held.holding = false;
  held.length = 0;
}
