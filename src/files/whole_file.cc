#include "whole_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "account.h"
#include "file_errors.h"
#include "output_file.h"
#include "run_lock.h"
#include "safe_path.h"

namespace {

// Takes the lock of the directory that holds the file lock_path names (path
// itself, or the file a served one is made of), unless the file path names
// is a device, FIFO or socket: one is written as a stream, never replaced,
// so there is nothing beside it to take turns on (and /dev is no place for
// a lock file). True with lock_fd set, or -1 for no lock. Each directory is
// walked, and its lock file made, with the rights the file itself is
// written with: a root run in another account's directory makes the lock
// file as that account.
bool lock_for(const char* path, const char* lock_path, int& lock_fd, int& error) {
  lock_fd = -1;
  ResolvedPath where;
  Account account;
  bool lent = false;
  if (!resolve_with_rights(path, where, account, lent, error)) return false;
  bool stream = where.exists && !S_ISREG(where.st.st_mode);
  bool same = lock_path == path;
  bool ok =
      stream || !same || lock_directory_at(where.dir_fd, kLockWaitMilliseconds, lock_fd, error);
  if (lent) act_as_root();
  release_path(where);
  if (!ok || stream || same) return ok;
  // A source no walk leads to as a file (a pipe handed over as /dev/stdin)
  // is no one's to take turns on: the served file is replaced all the same.
  int walk_error = 0;
  if (!resolve_with_rights(lock_path, where, account, lent, walk_error)) return true;
  if (where.exists && S_ISREG(where.st.st_mode))
    ok = lock_directory_at(where.dir_fd, kLockWaitMilliseconds, lock_fd, error);
  if (lent) act_as_root();
  release_path(where);
  return ok;
}

// Writes path under the lock of the directory that holds lock_path.
bool write_locked(const char* path, const void* data, size_t size, const char* lock_path,
                  int& error) {
  // Holds a 16 KB buffer and two paths: static, as OutputFile asks.
  static OutputFile file;
  int lock_fd = -1;
  if (!lock_for(path, lock_path, lock_fd, error)) return false;
  ProtectedFile lock_file = {{}, kErrorIsLockFile};
  bool ok = lock_fd < 0 || file_id_of_fd(lock_fd, lock_file.id) || fail(error, errno);
  ok = ok && output_create(file, path, &lock_file, lock_fd >= 0 ? 1 : 0, error);
  if (ok) {
    dos_write_raw(file.writer, data, size);
    ok = output_commit(file, error);
  }
  if (lock_fd >= 0) close(lock_fd);
  return ok;
}

}  // namespace

bool write_whole_file(const char* path, const void* data, size_t size, int& error) {
  return write_locked(path, data, size, path, error);
}

bool write_whole_file_served(const char* path, const void* data, size_t size, const char* source,
                             int& error) {
  return write_locked(path, data, size, source, error);
}
