// Character devices, FIFOs and sockets at an output path: written as a
// stream, never replaced. A block device is refused before it gets here.
#ifndef QRVN_SPECIAL_FILES_H
#define QRVN_SPECIAL_FILES_H

struct OutputFile;

// How long a stream may take to take in a whole bulletin. A reader that
// stops reading but stays open (a FIFO or socket of another account, a
// terminal held by flow control) must not hold the run, and its lock,
// for ever; a reader that reads takes milliseconds.
constexpr int kStreamWriteMilliseconds = 30000;

// Opens the special file at file.where for writing: a device or FIFO
// without waiting for a reader (a FIFO with none fails with ENXIO), a
// socket by connecting to it without waiting for it to accept. The
// descriptor stays non-blocking: its writer waits for room until
// file.stream_milliseconds (kStreamWriteMilliseconds unless a test says
// otherwise) after the open, then fails. True with file.fd set; false with
// error set.
bool open_stream(OutputFile& file, int& error);

// The deadline of a stream opened now that has milliseconds to take in
// everything, for DosWriter::deadline.
long long stream_deadline(int milliseconds);

#endif
