#include "temporaries.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_rules.h"
#include "output_file.h"
#include "output_signals.h"

namespace {

// A temporary name is drawn again only when one with that name exists,
// which random names make all but impossible: a few tries are plenty.
constexpr int kTemporaryAttempts = 4;
constexpr size_t kDirectoryBufferSize = 8192;
// The room one directory entry can take in what getdents64 returns.
constexpr size_t kLongestEntry = sizeof(dirent64) + NAME_MAX + 1;

// A live temporary is locked (flock) by the process writing it from its
// creation until it has its target's name or is removed. One whose lock
// can be taken was left by a process that is gone; one the caller cannot
// open, or is locked, is not touched.
bool remove_if_stale(int dir, const char* name) {
  // Only a regular file is opened: opening a device can do things.
  struct stat found;
  if (fstatat(dir, name, &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode)) return false;
  int fd = openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  struct stat held;
  struct stat now;
  // The name must still be the locked file: a live run may have renamed
  // its temporary over the target since the open.
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(dir, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == held.st_dev &&
      now.st_ino == held.st_ino) {
    removed = unlinkat(dir, name, 0) == 0;
  }
  close(fd);
  return removed;
}

// Locks a temporary just created as live. A remover may have taken it for
// stale in the moment before the lock: then it is gone (no links left) and
// another name is drawn. Otherwise file.written is the temporary, the file
// the target is once it is renamed, and its owner is noted.
bool lock_as_live(OutputFile& file, bool& removed, int& error) {
  int fd = file.fd;
  int result;
  do {
    result = flock(fd, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  struct stat st;
  if (result != 0 || fstat(fd, &st) != 0) return fail(error, errno);
  removed = st.st_nlink == 0;
  file.written = {st.st_dev, st.st_ino};
  file.temporary_uid = st.st_uid;
  file.temporary_gid = st.st_gid;
  return true;
}

}  // namespace

void remove_stale_temporaries(const ResolvedPath& where) {
  // The walk opened the directory and has not read it: it is read from
  // its start.
  if (!where.dir_readable) return;
  alignas(dirent64) char buffer[kDirectoryBufferSize];
  for (bool more = true; more;) {
    ssize_t n = getdents64(where.dir_fd, buffer, sizeof buffer);
    if (n <= 0) return;
    // A read that left room for the longest entry found the end: no
    // further read is needed to learn it. (A file system that hands out
    // less at a time only keeps a stale temporary until the next run.)
    more = static_cast<size_t>(n) + kLongestEntry > sizeof buffer;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (is_temporary_of(entry->d_name, where.name) && !is_open_temporary(entry->d_name)) {
        remove_if_stale(where.dir_fd, entry->d_name);
      }
    }
  }
}

bool create_temporary(OutputFile& file, int& error) {
  size_t dir_length = strlen(file.where.path) - strlen(file.where.name);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    unsigned char random[kTemporaryRandomBytes];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return fail(error, errno);
    if (!temporary_name(file.where.name, random, file.temporary_name, sizeof file.temporary_name) ||
        dir_length + strlen(file.temporary_name) >= sizeof file.temporary) {
      return fail(error, ENAMETOOLONG);
    }
    memcpy(file.temporary, file.where.path, dir_length);
    strcpy(file.temporary + dir_length, file.temporary_name);
    if (!register_output(file)) return fail(error, EMFILE);
    // 0600 until the final mode is set: the new contents of a private
    // file are never readable by others.
    file.fd = openat(file.where.dir_fd, file.temporary_name,
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd >= 0) {
      bool removed = false;
      bool locked = lock_as_live(file, removed, error);
      if (locked && !removed) return true;
      close(file.fd);
      file.fd = -1;
      // A temporary that could not be locked is nobody's: it goes now, not
      // when the next run finds it.
      if (!locked) unlinkat(file.where.dir_fd, file.temporary_name, 0);
      unregister_output(file);
      if (!locked) return false;
      error = EEXIST;
      continue;
    }
    error = errno;
    unregister_output(file);
    if (error != EEXIST) break;
  }
  // A file the caller may write in a directory they may not: the new
  // contents wait in an unnamed file in memory, then go over the old ones.
  if (!file.where.exists || (error != EACCES && error != EPERM)) return false;
  file.temporary_name[0] = '\0';
  file.fd = memfd_create("qrvn", MFD_CLOEXEC);
  if (file.fd < 0) return fail(error, errno);
  file.in_memory = true;
  return true;
}

void close_and_remove(OutputFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.in_memory) unlinkat(file.where.dir_fd, file.temporary_name, 0);
  unregister_output(file);
}
