#include "run_lock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "account.h"
#include "dos_stream.h"
#include "file_errors.h"
#include "file_rules.h"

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

// A directory its group may write and others may not: its members may
// replace any file in it, the lock file too, so they share the lock file
// (0660, the directory's group) rather than each stop the others' runs.
bool shared_with_group(const struct stat& dir) {
  return (dir.st_mode & S_IWGRP) != 0 && (dir.st_mode & S_IWOTH) == 0;
}

mode_t lock_file_mode(const struct stat& dir) { return shared_with_group(dir) ? 0660 : 0600; }

constexpr const char* kAccessAcl = "system.posix_acl_access";

// A new lock file belongs to the directory's owner where the caller can
// arrange it (root locking another account's directory), so that the
// owner's own runs can open it, and to the directory's group where the
// group shares the directory. Entries a default ACL of the directory gave
// it are dropped: the mode alone says who may open it.
bool give_new_lock_file(const struct stat& dir, int fd, int& error) {
  if (acting_uid() == 0 && dir.st_uid != 0 && fchown(fd, dir.st_uid, dir.st_gid) != 0) {
    return fail(error, errno);
  }
  // Best effort: a caller outside the group keeps its own.
  if (shared_with_group(dir) && fchown(fd, static_cast<uid_t>(-1), dir.st_gid) != 0) errno = 0;
  if (fchmod(fd, lock_file_mode(dir)) != 0) return fail(error, errno);
  // Under a mode of 0600 the ACL's mask lets no named entry in; 0660 lets
  // them in.
  if (shared_with_group(dir) && fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    return fail(error, errno);
  }
  return true;
}

// Opens the lock file, creating it when it is missing.
bool open_lock_file(int dir_fd, const struct stat& dir, int& fd, int& error) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    fd = openat(dir_fd, kLockFileName, kFlags);
    if (fd >= 0) return true;
    if (errno != ENOENT) return fail(error, denied(errno) ? kErrorLockFileDenied : errno);
    fd = openat(dir_fd, kLockFileName, kFlags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(error, denied(errno) ? kErrorLockFileDenied : errno);
    if (give_new_lock_file(dir, fd, error)) return true;
    close(fd);
    fd = -1;
    return false;
  }
  return fail(error, kErrorUnsafeLockFile);
}

// Whether an ACL on the lock file open at fd lets anyone beyond its owner
// and group in; one that cannot be read is taken to.
bool acl_names_anyone_fd(int fd) {
  unsigned char acl[4096];
  ssize_t n = fgetxattr(fd, kAccessAcl, acl, sizeof acl);
  if (n < 0) return errno != ENODATA && errno != ENOTSUP;
  return acl_names_anyone(acl, static_cast<size_t>(n));
}

// A plain file that only those who may replace it anyway can open: of the
// caller or the directory's owner, mode 0600, or in a directory its group
// shares, of the directory's group, mode 0660 with no ACL entry for
// anyone else. A mode wider than that is narrowed, and such an entry
// removed: from then on no one else can open it. A lock file with other
// links (which anyone may give root's file where hard links are not
// protected) is used as it is, never narrowed, since that would change
// whatever file the other names are; one that would need it is refused.
bool is_private_lock_file(const struct stat& dir, int fd, struct stat& st) {
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  bool group_file = shared_with_group(dir) && st.st_gid == dir.st_gid;
  if (st.st_uid != acting_uid() && st.st_uid != dir.st_uid && !group_file) return false;
  mode_t allowed = group_file ? 0660 : 0600;
  bool narrow = (st.st_mode & 07777 & ~allowed) == 0;
  if (!narrow && (st.st_nlink != 1 || fchmod(fd, st.st_mode & allowed) != 0)) return false;
  // Only a mode with group bits lets a named ACL entry in.
  if ((st.st_mode & allowed & S_IRWXG) == 0 || !acl_names_anyone_fd(fd)) return true;
  return st.st_nlink == 1 && fremovexattr(fd, kAccessAcl) == 0;
}

// One try at a lock: 0, or -1 with errno set (EWOULDBLOCK while another
// holds it).
using TryLock = int (*)(int fd, bool exclusive);

int try_flock(int fd, bool) { return flock(fd, LOCK_EX | LOCK_NB); }

int try_file_lock(int fd, bool exclusive) {
  struct flock lock = {};
  lock.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
  lock.l_whence = SEEK_SET;
  int result = fcntl(fd, F_OFD_SETLK, &lock);
  if (result != 0 && errno == EAGAIN) errno = EWOULDBLOCK;
  return result;
}

// Tries the lock until it is free or the deadline passes. A signal that
// cuts a pause short only makes the next try come sooner.
bool wait_for_lock(TryLock try_lock, int fd, bool exclusive, int wait_milliseconds, int& error) {
  long long deadline = monotonic_nanoseconds() + static_cast<long long>(wait_milliseconds) * 1'000'000;
  long pause = 1'000'000;
  for (;;) {
    if (try_lock(fd, exclusive) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(error, errno);
    long long left = deadline - monotonic_nanoseconds();
    if (left <= 0) return fail(error, kErrorLockTimeout);
    long long sleep = left < pause ? left : pause;
    timespec t = {static_cast<time_t>(sleep / 1'000'000'000), static_cast<long>(sleep % 1'000'000'000)};
    nanosleep(&t, nullptr);
    if (pause < kLongestPauseNanoseconds) pause *= 2;
  }
}

}  // namespace

bool lock_directory_with(int dir_fd, const struct stat& dir, int wait_milliseconds, int& fd,
                         struct stat& lock, int& error) {
  if (!open_lock_file(dir_fd, dir, fd, error)) return false;
  if (!is_private_lock_file(dir, fd, lock)) {
    error = kErrorUnsafeLockFile;
  } else if (wait_for_lock(try_flock, fd, true, wait_milliseconds, error)) {
    return true;
  }
  close(fd);
  fd = -1;
  return false;
}

bool lock_directory_at(int dir_fd, int wait_milliseconds, int& fd, int& error) {
  struct stat dir;
  struct stat lock;
  fd = -1;
  if (fstat(dir_fd, &dir) != 0) return fail(error, errno);
  return lock_directory_with(dir_fd, dir, wait_milliseconds, fd, lock, error);
}

bool lock_file_itself(int fd, bool exclusive, int wait_milliseconds, int& error) {
  return wait_for_lock(try_file_lock, fd, exclusive, wait_milliseconds, error);
}
