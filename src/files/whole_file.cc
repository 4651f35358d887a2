#include "whole_file.h"

#include <cerrno>
#include <unistd.h>

#include "file_errors.h"
#include "output_file.h"
#include "run_lock.h"

bool write_whole_file(const char* path, const void* data, size_t size, int& error) {
  // Holds a 16 KB buffer and two paths: static, as OutputFile asks.
  static OutputFile file;
  int lock_fd = -1;
  if (!lock_directory_of(path, kLockWaitMilliseconds, lock_fd, error)) return false;
  FileId lock_id;
  bool ok = file_id_of_fd(lock_fd, lock_id) || fail(error, errno);
  ProtectedFile lock_file = {lock_id, kErrorIsLockFile};
  ok = ok && output_create(file, path, &lock_file, 1, error);
  if (ok) {
    dos_write_raw(file.writer, data, size);
    ok = output_commit(file, error);
  }
  close(lock_fd);
  return ok;
}
