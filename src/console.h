// Console output: progress messages on standard output, the error line on
// standard error, and the text-cursor restore of a fatal exit. In a quiet
// run the progress messages are held back and shown only if the run fails.
#ifndef QRVN_CONSOLE_H
#define QRVN_CONSOLE_H

// Progress on standard output, held back in a quiet run.
void console_print(const char* message);
[[gnu::format(printf, 1, 2)]] void console_printf(const char* format, ...);
// ": " + text + "\n" on standard error: an error line of the program's own.
void console_error_text(const char* text);
// printf-style note on standard error, never held back: it is about the
// command itself, not the run.
[[gnu::format(printf, 1, 2)]] void console_note(const char* format, ...);
// Puts the terminal's normal text cursor back. Does nothing when standard
// output is not a terminal.
void restore_text_cursor();

// From here on, hold what standard output would show. The first error line
// releases everything held and ends the holding, so a failure shows with
// the run that led to it and whatever follows it.
void console_hold_output();
// The end of a run: what is still held is released when status is not 0,
// and dropped when it is.
void console_end_run(int status);

#endif
