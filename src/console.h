// Console output: progress messages on standard output, the error line on
// standard error, and the text-cursor restore of a fatal exit.
#ifndef QRVN_CONSOLE_H
#define QRVN_CONSOLE_H

// Prints a message on standard output.
void console_print(const char* message);
// printf-style message on standard output.
void console_printf(const char* format, const char* argument);
// ": " + the system's text for error + "\n" on standard error.
void console_error_line(int error);
// ": " + text + "\n" on standard error: an error line of the program's own.
void console_error_text(const char* text);
// Puts the terminal's normal text cursor back. Does nothing when standard
// output is not a terminal.
void restore_text_cursor();

#endif
