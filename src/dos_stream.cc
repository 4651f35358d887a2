#include "dos_stream.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {

// Reads raw bytes after those still buffered, moved to the start of the
// buffer first; false at the end of the file, on an error, or with the
// buffer full.
bool read_more(DosReader& reader) {
  size_t kept = reader.len - reader.pos;
  memmove(reader.buffer, reader.buffer + reader.pos, kept);
  reader.pos = 0;
  reader.len = kept;
  size_t room = kStreamBufferSize - kept;
  if (room == 0) return false;
  if (reader.fd < 0) {
    size_t left = reader.memory_size - reader.memory_pos;
    size_t n = left < room ? left : room;
    if (n == 0) return false;
    memcpy(reader.buffer + kept, reader.memory + reader.memory_pos, n);
    reader.memory_pos += n;
    reader.len += n;
    return true;
  }
  for (;;) {
    ssize_t n = read(reader.fd, reader.buffer + kept, room);
    if (n > 0) {
      reader.len += static_cast<size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reader.error = errno;
    return false;
  }
}

// Refills the buffer with raw bytes; false at the end of the file or on an
// error.
bool refill(DosReader& reader) {
  reader.pos = reader.len;
  return read_more(reader);
}

// True when a raw byte is in the buffer, refilled when it is used up; at
// the end of the file or on an error the reader stays at its end.
bool buffered(DosReader& reader) {
  if (reader.at_end) return false;
  if (reader.pos < reader.len || refill(reader)) return true;
  reader.at_end = true;
  return false;
}

// Waits, until the deadline at most, for a non-blocking fd to take bytes.
bool wait_for_room(int fd, long long deadline, int& error) {
  for (;;) {
    long long left = deadline - monotonic_nanoseconds();
    if (left <= 0) {
      error = ETIMEDOUT;
      return false;
    }
    pollfd p = {fd, POLLOUT, 0};
    // Rounded up, so 0.4 ms left waits 1 ms; a timeout of 0 would make the loop spin until the
    // deadline. A timeout or EINTR goes round again and recomputes what is left.
    int ready = poll(&p, 1, static_cast<int>(left / 1'000'000 + 1));
    if (ready > 0) return true;  // room, or an error the next write reports
    if (ready < 0 && errno != EINTR) {
      error = errno;
      return false;
    }
  }
}

// Loops because write may take only part of the data. The deadline is an absolute time, so partial
// progress does not extend it; with deadline 0, EAGAIN is an ordinary failure.
bool write_all(int fd, const unsigned char* data, size_t size, long long deadline, int& error) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && deadline != 0) {
      if (!wait_for_room(fd, deadline, error)) return false;
      continue;
    }
    if (n <= 0) {
      // A write that takes 0 bytes leaves errno meaningless, so EIO stands in for it and the loop
      // cannot run forever.
      error = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

long long monotonic_nanoseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

namespace {

// Every field as a new reader has it, but the buffer: what it holds counts
// only up to len, which starts at 0. Assigning a whole new reader would
// clear and copy the buffer, a fifth of a run's instructions.
void reset_reader(DosReader& reader) {
  reader.fd = -1;
  reader.memory = nullptr;
  reader.memory_size = 0;
  reader.memory_pos = 0;
  reader.pos = 0;
  reader.len = 0;
  reader.pushed_back = kEndOfData;
  reader.at_end = false;
  reader.error = 0;
}

}  // namespace

void dos_reader_open_fd(DosReader& reader, int fd) {
  reset_reader(reader);
  reader.fd = fd;
}

void dos_reader_open_memory(DosReader& reader, const void* data, size_t size) {
  reset_reader(reader);
  reader.memory = static_cast<const unsigned char*>(data);
  reader.memory_size = size;
}

int dos_getc_slow(DosReader& reader) {
  // A character given back comes out first, even when at_end is already set.
  if (reader.pushed_back != kEndOfData) {
    int c = reader.pushed_back;
    reader.pushed_back = kEndOfData;
    return c;
  }
  for (;;) {
    if (!buffered(reader)) return kEndOfData;
    unsigned char c = reader.buffer[reader.pos++];
    if (c == kCarriageReturn) continue;
    if (c == kCtrlZ) {
      reader.at_end = true;
      return kEndOfData;
    }
    return c;
  }
}

int dos_skip_to(DosReader& reader, unsigned char c) {
  if (reader.pushed_back != kEndOfData) {
    int first = dos_getc(reader);
    if (first == c) return c;
  }
  for (;;) {
    if (!buffered(reader)) return kEndOfData;
    // The CRs dropped on the way can never be c, so only c and Ctrl-Z
    // decide where the skip stops.
    const unsigned char* from = reader.buffer + reader.pos;
    size_t left = reader.len - reader.pos;
    const auto* hit = static_cast<const unsigned char*>(memchr(from, c, left));
    size_t skipped = hit != nullptr ? static_cast<size_t>(hit - from) : left;
    // Only the bytes ahead of the hit count: a Ctrl-Z before c ends the data, one after it is left
    // for later reads.
    if (memchr(from, kCtrlZ, skipped) != nullptr) {
      reader.at_end = true;
      return kEndOfData;
    }
    reader.pos += skipped;
    if (hit != nullptr) {
      ++reader.pos;
      return c;
    }
  }
}

size_t dos_take_run(DosReader& reader, unsigned char c, const unsigned char** run) {
  *run = reader.buffer + reader.pos;
  // A pushed-back character has to come out before the buffered ones, so no run is offered while
  // one waits. The run points into the buffer and is good only until the next refill.
  if (reader.pushed_back != kEndOfData || reader.at_end) return 0;
  const unsigned char* from = *run;
  size_t left = reader.len - reader.pos;
  size_t n = 0;
  while (n < left && from[n] != c && from[n] != kCarriageReturn && from[n] != kCtrlZ) ++n;
  reader.pos += n;
  return n;
}

long dos_tell(const DosReader& reader) {
  // The source is ahead of the caller by the unread bytes: 16384 fetched with pos at 100 leaves
  // 16284 unread, giving offset 100.
  long buffered = static_cast<long>(reader.len - reader.pos);
  if (reader.fd < 0) return static_cast<long>(reader.memory_pos) - buffered;
  return static_cast<long>(lseek(reader.fd, 0, SEEK_CUR)) - buffered;
}

// There is one slot, so a second call before the next read replaces the first character.
void dos_unget(DosReader& reader, int c) { reader.pushed_back = c; }

bool dos_skip_prefix(DosReader& reader, const unsigned char* prefix, size_t size) {
  if (reader.pushed_back != kEndOfData || !buffered(reader)) return false;
  while (reader.len - reader.pos < size && read_more(reader)) {
  }
  if (reader.len - reader.pos < size) return false;
  if (memcmp(reader.buffer + reader.pos, prefix, size) != 0) return false;
  reader.pos += size;
  return true;
}

void dos_seek(DosReader& reader, long offset) {
  if (offset < 0) offset = 0;
  reader.pos = 0;
  reader.len = 0;
  reader.pushed_back = kEndOfData;
  reader.at_end = false;
  if (reader.fd < 0) {
    size_t target = static_cast<size_t>(offset);
    // Clamped so that the subtraction in refill cannot wrap below zero; a seek past the end reads
    // as end of data.
    reader.memory_pos = target < reader.memory_size ? target : reader.memory_size;
    return;
  }
  if (lseek(reader.fd, static_cast<off_t>(offset), SEEK_SET) < 0) reader.error = errno;
}

// Opening resets deadline to 0, so a deadline must be set after this call.
void dos_writer_open_fd(DosWriter& writer, int fd) {
  writer.fd = fd;
  writer.memory = nullptr;
  writer.len = 0;
  writer.error = 0;
  writer.deadline = 0;
}

void dos_writer_open_memory(DosWriter& writer, std::string* sink) {
  writer.fd = -1;
  writer.memory = sink;
  writer.len = 0;
  writer.error = 0;
}

bool dos_flush(DosWriter& writer) {
  if (writer.len > 0 && writer.error == 0) {
    if (writer.memory != nullptr) {
      writer.memory->append(reinterpret_cast<const char*>(writer.buffer), writer.len);
    } else {
      write_all(writer.fd, writer.buffer, writer.len, writer.deadline, writer.error);
    }
  }
  // Emptied even after a failure: later characters still find room but are dropped, and the first
  // error is kept.
  writer.len = 0;
  return writer.error == 0;
}

void dos_putc_slow(DosWriter& writer, unsigned char c) {
  // Room for CR LF keeps the pair in one buffer.
  if (writer.len + 2 > kStreamBufferSize) dos_flush(writer);
  // A CR already in the data is not recognised, so CR LF passed in goes out as CR CR LF.
  if (c == '\n') writer.buffer[writer.len++] = kCarriageReturn;
  writer.buffer[writer.len++] = c;
}

void dos_write(DosWriter& writer, const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) dos_putc(writer, bytes[i]);
}

void dos_puts(DosWriter& writer, const char* s) { dos_write(writer, s, strlen(s)); }

void dos_write_raw(DosWriter& writer, const void* data, size_t size) {
  // Characters buffered earlier must reach the sink first to keep the order; after an earlier
  // error nothing is written.
  if (!dos_flush(writer)) return;
  if (writer.memory != nullptr) {
    writer.memory->append(static_cast<const char*>(data), size);
    return;
  }
  write_all(writer.fd, static_cast<const unsigned char*>(data), size, writer.deadline, writer.error);
}
