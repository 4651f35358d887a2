// DOS text streams on a POSIX host. Reading drops every CR and treats
// Ctrl-Z as the end of the data; writing turns LF into CR LF. A reader or
// writer works on a file descriptor or, for tests and fuzzing, on memory.
#ifndef QRVN_DOS_STREAM_H
#define QRVN_DOS_STREAM_H

#include <cstddef>
#include <string>

constexpr int kEndOfData = -1;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kCtrlZ = 0x1A;
constexpr size_t kStreamBufferSize = 16384;

// Opening a reader resets each field but the buffer (dos_stream.cc's
// reset_reader): a field added here is reset there too.
struct DosReader {
  int fd = -1;                        // file, or -1 for memory
  const unsigned char* memory = nullptr;
  size_t memory_size = 0;
  size_t memory_pos = 0;              // next raw byte of memory to buffer
  unsigned char buffer[kStreamBufferSize];
  size_t pos = 0;                     // next byte of buffer to hand out
  size_t len = 0;                     // bytes held in buffer
  int pushed_back = kEndOfData;       // one character given back by dos_unget
  bool at_end = false;                // Ctrl-Z or end of file met
  int error = 0;                      // errno of a failed read
};

void dos_reader_open_fd(DosReader& reader, int fd);
void dos_reader_open_memory(DosReader& reader, const void* data, size_t size);
// The next character (0-255) or kEndOfData. A buffered byte that is
// neither CR nor Ctrl-Z is handed out inline: the database is read one
// character at a time.
int dos_getc_slow(DosReader& reader);
inline int dos_getc(DosReader& reader) {
  if (reader.pos < reader.len && reader.pushed_back == kEndOfData && !reader.at_end) {
    unsigned char c = reader.buffer[reader.pos];
    if (c != kCarriageReturn && c != kCtrlZ) {
      ++reader.pos;
      return c;
    }
  }
  return dos_getc_slow(reader);
}
// Reads up to and including the next character equal to c (never CR nor
// Ctrl-Z) and returns it, or kEndOfData when the data ends first: what
// dos_getc would do called until it returned c, but a buffer at a time.
int dos_skip_to(DosReader& reader, unsigned char c);
// Takes the characters dos_getc would return next that are already
// buffered, up to the first c, CR or Ctrl-Z: points run at them and
// returns their number (0 when the next byte is one of those, or nothing
// is buffered).
size_t dos_take_run(DosReader& reader, unsigned char c, const unsigned char** run);
// The raw offset (CRs counted) of the next byte the reader takes from its
// buffer; a character given back by dos_unget is not counted.
long dos_tell(const DosReader& reader);
// Gives one character back; the next dos_getc returns it.
void dos_unget(DosReader& reader, int c);
// Takes the raw bytes of prefix (size at most kStreamBufferSize, none of
// them CR or Ctrl-Z) when they come next, and returns true; otherwise
// takes nothing. For a mark at the start of a file.
bool dos_skip_prefix(DosReader& reader, const unsigned char* prefix, size_t size);
// Moves to a raw byte offset (CRs counted), dropping what is buffered and
// clearing the end-of-data state.
void dos_seek(DosReader& reader, long offset);

struct DosWriter {
  int fd = -1;                        // file, or -1 for memory
  std::string* memory = nullptr;      // memory sink, for tests
  unsigned char buffer[kStreamBufferSize];
  size_t len = 0;
  int error = 0;                      // errno of the first failed write
  // For a descriptor opened non-blocking (a FIFO, socket or device whose
  // reader may stall): the CLOCK_MONOTONIC time, in nanoseconds, by which
  // it must have taken every byte, else the write fails with ETIMEDOUT.
  // 0: the descriptor blocks as usual.
  long long deadline = 0;
};

// CLOCK_MONOTONIC's time in nanoseconds, the clock of DosWriter::deadline.
long long monotonic_nanoseconds();

void dos_writer_open_fd(DosWriter& writer, int fd);
void dos_writer_open_memory(DosWriter& writer, std::string* sink);
// Writes c, a LF as CR LF. A byte other than LF that fits in the buffer is
// stored inline: the part's text is written one character at a time.
void dos_putc_slow(DosWriter& writer, unsigned char c);
inline void dos_putc(DosWriter& writer, unsigned char c) {
  if (c != '\n' && writer.len < kStreamBufferSize) {
    writer.buffer[writer.len++] = c;
    return;
  }
  dos_putc_slow(writer, c);
}
void dos_write(DosWriter& writer, const void* data, size_t size);
void dos_puts(DosWriter& writer, const char* s);
// Writes bytes as they are, without turning LF into CR LF: for contents
// already laid out as a DOS file. A failure is kept in writer.error.
void dos_write_raw(DosWriter& writer, const void* data, size_t size);
// Writes what is buffered; false (with writer.error set) on any failure so
// far.
bool dos_flush(DosWriter& writer);

#endif
