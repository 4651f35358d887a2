/*
 * Fills gaps among descriptors 0 to 2 at startup, then keeps the first output failure until the
 * closing check reports it.
 */
#include "standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "output_file.h"

namespace {

bool g_output_missing = false;
int g_write_error = 0;  // why the first failed write_standard_output failed

}  // namespace

void prepare_standard_streams() {
  output_prepare_process();
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    bool missing = fcntl(fd, F_GETFD) < 0;
    if (fd == STDOUT_FILENO) g_output_missing = missing;
    // open returns the lowest free number, so going upward from 0 makes it land on fd; any other
    // result, -1 included, ends the loop.
    if (missing && open("/dev/null", O_RDWR) != fd) break;
  }
}

bool write_standard_output(const char* bytes, size_t size) {
  errno = 0;
  if (fwrite(bytes, 1, size, stdout) == size && fflush(stdout) == 0) return true;
  if (g_write_error == 0) g_write_error = errno != 0 ? errno : EIO;
  return false;
}

bool finish_standard_output(const char* message) {
  // Writes to /dev/null succeed, so only g_output_missing can show that standard output was
  // absent.
  bool failed = ferror(stdout) != 0 || g_output_missing;
  int error = g_output_missing ? EBADF : g_write_error;
  errno = 0;
  if (fflush(stdout) != 0) {
    failed = true;
    if (error == 0) error = errno;
  }
  if (!failed) return true;
  fprintf(stderr, "%s: %s\n", message, strerror(error != 0 ? error : EIO));
  return false;
}
