#include "run_lock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_errors.h"

namespace {

// A lock file that vanishes or appears between two attempts to open it is
// looked at again; more than a few such races means someone keeps at it.
constexpr int kOpenAttempts = 4;
// While another run holds the lock, it is tried again after 1 ms, then
// after twice as long each time, up to this pause.
constexpr long kLongestPauseNanoseconds = 10'000'000;

// Another account's lock file, or a directory the caller may not write
// where none stands yet: said in words, since "Permission denied" alone
// would point at the file being written.
bool denied(int error) { return error == EACCES || error == EPERM; }

// Opens the lock file, creating it when it is missing. A new one belongs to
// the directory's owner where the caller can arrange it (root locking
// another account's directory), so that the owner's own runs can open it.
bool open_lock_file(int dir_fd, int& fd, int& error) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    fd = openat(dir_fd, kLockFileName, kFlags);
    if (fd >= 0) return true;
    if (errno != ENOENT) return fail(error, denied(errno) ? kErrorLockFileDenied : errno);
    fd = openat(dir_fd, kLockFileName, kFlags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(error, denied(errno) ? kErrorLockFileDenied : errno);
    struct stat dir;
    if (geteuid() != 0 || fstat(dir_fd, &dir) != 0 || dir.st_uid == 0) return true;
    if (fchown(fd, dir.st_uid, dir.st_gid) == 0) return true;
    error = errno;
    close(fd);
    fd = -1;
    return false;
  }
  return fail(error, kErrorUnsafeLockFile);
}

// A plain file with one link, of the caller or the directory's owner, that
// no one else may open. The mode of one that others may open is narrowed:
// from then on no one else can open it.
bool is_private_lock_file(int dir_fd, int fd) {
  struct stat st;
  struct stat dir;
  if (fstat(fd, &st) != 0 || fstat(dir_fd, &dir) != 0) return false;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  if (st.st_uid != geteuid() && st.st_uid != dir.st_uid) return false;
  return (st.st_mode & 077) == 0 || fchmod(fd, 0600) == 0;
}

long long now_nanoseconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Tries the lock until it is free or the deadline passes. A signal that
// cuts a pause short only makes the next try come sooner.
bool wait_for_lock(int fd, int wait_milliseconds, int& error) {
  long long deadline = now_nanoseconds() + static_cast<long long>(wait_milliseconds) * 1'000'000;
  long pause = 1'000'000;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(error, errno);
    long long left = deadline - now_nanoseconds();
    if (left <= 0) return fail(error, kErrorLockTimeout);
    long long sleep = left < pause ? left : pause;
    timespec t = {static_cast<time_t>(sleep / 1'000'000'000), static_cast<long>(sleep % 1'000'000'000)};
    nanosleep(&t, nullptr);
    if (pause < kLongestPauseNanoseconds) pause *= 2;
  }
}

}  // namespace

bool lock_directory_at(int dir_fd, int wait_milliseconds, int& fd, int& error) {
  if (!open_lock_file(dir_fd, fd, error)) return false;
  if (!is_private_lock_file(dir_fd, fd)) {
    error = kErrorUnsafeLockFile;
  } else if (wait_for_lock(fd, wait_milliseconds, error)) {
    return true;
  }
  close(fd);
  fd = -1;
  return false;
}

bool lock_directory(const char* path, int wait_milliseconds, int& fd, int& error) {
  fd = -1;
  int dir_fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return fail(error, errno);
  bool locked = lock_directory_at(dir_fd, wait_milliseconds, fd, error);
  close(dir_fd);
  return locked;
}
