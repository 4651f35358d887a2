/*
 * Moves whole files between disk and a string, passing failures back as errno values for the
 * caller to print.
 */
#include "qvdb_files.h"

#include <cerrno>
#include <unistd.h>

#include "dos_stream.h"
#include "output_file.h"

bool qvdb_read_file(const char* path, std::string& bytes, int& error) {
  int fd = open_for_reading(path, error);
  if (fd < 0) return false;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has failed with nothing lost, so it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool qvdb_replace_file(const char* path, const std::string& bytes, int& error) {
  static OutputFile file;
  if (!output_create(file, path, error)) return false;
  dos_write_raw(file.writer, bytes.data(), bytes.size());
  return output_commit(file, error);
}
