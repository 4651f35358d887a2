// Standard output as both programs treat it: what they print there is part
// of what they do, so output that never arrived (a full disk, a pipe whose
// reader has gone, no standard output at all) fails the program instead of
// passing unnoticed or ending it silently by SIGPIPE.
#ifndef QRVN_STANDARD_STREAMS_H
#define QRVN_STANDARD_STREAMS_H

#include <cstddef>

// Called first in main. Sets up the file layer's signals from the start
// (SIGPIPE ignored: a write to a closed pipe fails instead of ending the
// process), and gives a standard stream the program was started without
// /dev/null, so that no file it opens takes that number and receives text
// meant for the console.
void prepare_standard_streams();

// Writes size bytes to standard output and flushes them, for a program
// that prints its result at once (before a message on standard error, say).
// False when they did not all arrive; the reason is kept for
// finish_standard_output, as a later flush no longer knows it.
bool write_standard_output(const char* bytes, size_t size);

// Called at the end of main: flushes standard output. True when everything
// written there arrived; otherwise prints "message: reason" on standard
// error (the reason EBADF when the program was started without standard
// output, the first failed write's when there was one) and returns false.
bool finish_standard_output(const char* message);

#endif
