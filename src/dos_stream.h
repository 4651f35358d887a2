// DOS text streams on a POSIX host. Reading drops every CR and treats
// Ctrl-Z as the end of the data; writing turns LF into CR LF. A reader or
// writer works on a file descriptor or, for tests and fuzzing, on memory.
#ifndef QRVN_DOS_STREAM_H
#define QRVN_DOS_STREAM_H

#include <cstddef>
#include <string>

constexpr int kEndOfData = -1;
constexpr size_t kStreamBufferSize = 16384;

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
// The next character (0-255) or kEndOfData.
int dos_getc(DosReader& reader);
// Gives one character back; the next dos_getc returns it.
void dos_unget(DosReader& reader, int c);
// Moves to a raw byte offset (CRs counted), dropping what is buffered and
// clearing the end-of-data state.
void dos_seek(DosReader& reader, long offset);

struct DosWriter {
  int fd = -1;                        // file, or -1 for memory
  std::string* memory = nullptr;      // memory sink, for tests
  unsigned char buffer[kStreamBufferSize];
  size_t len = 0;
  int error = 0;                      // errno of the first failed write
};

void dos_writer_open_fd(DosWriter& writer, int fd);
void dos_writer_open_memory(DosWriter& writer, std::string* sink);
void dos_putc(DosWriter& writer, unsigned char c);
void dos_write(DosWriter& writer, const void* data, size_t size);
void dos_puts(DosWriter& writer, const char* s);
// Writes what is buffered; false (with writer.error set) on any failure so
// far.
bool dos_flush(DosWriter& writer);

#endif
