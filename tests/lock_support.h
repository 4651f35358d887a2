// The lock of the directory at a path, taken the way qvdb takes it: through
// the directory held open.
#ifndef QRVN_TESTS_LOCK_SUPPORT_H
#define QRVN_TESTS_LOCK_SUPPORT_H

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "run_lock.h"

namespace lock_support {

inline bool lock_directory(const char* path, int wait_milliseconds, int& fd, int& error) {
  fd = -1;
  int dir_fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    error = errno;
    return false;
  }
  bool locked = lock_directory_at(dir_fd, wait_milliseconds, fd, error);
  close(dir_fd);
  return locked;
}

}  // namespace lock_support

#endif
