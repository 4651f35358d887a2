#include "in_place.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "output_file.h"
#include "output_signals.h"

namespace {

bool write_all(int fd, const unsigned char* data, size_t size, int& error) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(error, n < 0 ? errno : EIO);
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Signals wait until it is done, so they never cut it short.
bool rewrite_in_place(OutputFile& file, int& error) {
  SignalBlock block;
  int target = openat(file.where.dir_fd, file.where.name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (target < 0) return fail(error, errno);
  bool ok = lseek(file.fd, 0, SEEK_SET) == 0;
  if (!ok) error = errno;
  off_t total = 0;
  while (ok) {
    ssize_t n = read(file.fd, file.writer.buffer, sizeof file.writer.buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = fail(error, errno);
    if (n <= 0) break;
    ok = write_all(target, file.writer.buffer, static_cast<size_t>(n), error);
    total += n;
  }
  if (ok && ftruncate(target, total) != 0) ok = fail(error, errno);
  if (ok && fsync(target) != 0) ok = fail(error, errno);
  if (close(target) != 0 && ok) ok = fail(error, errno);
  return ok;
}
