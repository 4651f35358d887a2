#include "qvdb_files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool qvdb_read_file(const char* path, std::string& bytes, int& error) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    error = EISDIR;
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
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

namespace {

bool write_all(int fd, const std::string& bytes, int& error) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool qvdb_replace_file(const char* path, const std::string& bytes, int& error) {
  struct stat st;
  mode_t mode = 0644;
  if (stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
      return false;
    }
    mode = st.st_mode & 07777;
  }
  char temporary[PATH_MAX];
  if (snprintf(temporary, sizeof temporary, "%s.qvdb-XXXXXX", path) >= PATH_MAX) {
    error = ENAMETOOLONG;
    return false;
  }
  int fd = mkstemp(temporary);
  if (fd < 0) {
    error = errno;
    return false;
  }
  bool ok = write_all(fd, bytes, error) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (!ok && error == 0) error = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temporary, path) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) unlink(temporary);
  return ok;
}
