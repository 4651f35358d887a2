#include "output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_attributes.h"
#include "file_rules.h"
#include "in_place.h"
#include "output_signals.h"
#include "special_files.h"
#include "temporaries.h"

namespace {

// Walks of a path whose file was replaced between the walk and the open.
constexpr int kWalksOfAReplacedFile = 4;

// Lets go of what the walk and the old file held.
void finish(OutputFile& file) {
  if (file.old_fd >= 0) close(file.old_fd);
  file.old_fd = -1;
  release_path(file.where);
}

// What a plain creation with mode 0666 would give: the directory's default
// ACL decides where it has one, the umask elsewhere.
void set_new_file_mode(OutputFile& file) {
  if (default_acl_mode(file.where, 0666, file.new_mode)) return;
  // The umask does not change while the process runs: read once.
  static const mode_t mask = [] {
    mode_t value = umask(0);
    umask(value);
    return value;
  }();
  file.new_mode = 0666 & ~mask;
}

}  // namespace

bool file_id_of_fd(int fd, FileId& id) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

bool file_id_of_path(const char* path, FileId& id) {
  struct stat st;
  if (stat(path, &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

bool output_create(OutputFile& file, const char* path, int& error) {
  return output_create(file, path, nullptr, 0, error);
}

namespace {

// The checks an existing target must pass before anything is written.
bool may_write_target(const OutputFile& file, const ProtectedFile* protect, int protect_count,
                      int& error) {
  const struct stat& st = file.where.st;
  for (int i = 0; i < protect_count; ++i) {
    if (st.st_dev == protect[i].id.dev && st.st_ino == protect[i].id.ino)
      return fail(error, protect[i].error);
  }
  if (S_ISBLK(st.st_mode)) return fail(error, kErrorBlockDevice);
  const struct stat& dir = file.where.dir_st;
  if (!file.where.dir_st_valid) return fail(error, EIO);
  uid_t caller = file.where.caller;
  if (!may_write_existing({st.st_uid, dir.st_uid, dir.st_mode, caller}))
    return fail(error, kErrorOthersFile);
  // Root may write any file; anyone else leaves alone a file they could
  // not open for writing, rather than replace it by a rename.
  if (!file.stream && caller != 0 &&
      faccessat(file.where.dir_fd, file.where.name, W_OK, AT_EACCESS) != 0) {
    return fail(error, errno);
  }
  return true;
}

// Gets what the steps after the walk work on: the old file, opened as a
// path and checked to be the file the walk found, or a new file's mode.
bool open_old_file(OutputFile& file, int& error) {
  if (!file.where.exists) {
    set_new_file_mode(file);
    return true;
  }
  file.old_fd = openat(file.where.dir_fd, file.where.name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (file.old_fd < 0) return fail(error, errno);
  if (!is_walked_file(file.where, file.old_fd)) return fail(error, kErrorFileReplaced);
  return true;
}

bool create(OutputFile& file, const ProtectedFile* protect, int protect_count, int& error) {
  const struct stat& st = file.where.st;
  if (file.where.exists) {
    file.stream = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    if (!may_write_target(file, protect, protect_count, error)) return false;
  }
  if (!open_old_file(file, error)) return false;
  if (file.stream) return open_stream(file, error);
  remove_stale_temporaries(file.where);
  return create_temporary(file, error);
}

void reset(OutputFile& file) {
  output_prepare_process();
  file.fd = -1;
  file.old_fd = -1;
  file.stream = false;
  file.in_memory = false;
  file.temporary_name[0] = '\0';
  file.temporary[0] = '\0';
  file.written = {};
}

// The steps after the walk, with the rights the file is written with;
// the rights are given back after.
bool create_walked(OutputFile& file, const ProtectedFile* protect, int protect_count, int& error) {
  bool ok = create(file, protect, protect_count, error);
  if (file.as_account) act_as_root();
  if (!ok) {
    finish(file);
    return false;
  }
  dos_writer_open_fd(file.writer, file.fd);
  if (file.stream) file.writer.deadline = stream_deadline(file.stream_milliseconds);
  return true;
}

}  // namespace

bool output_create(OutputFile& file, const char* path, const ProtectedFile* protect,
                   int protect_count, int& error) {
  // Another run that writes the same file (two boards sharing a bulletin)
  // may rename its new file in between the walk and the open: the path is
  // then walked again, every check with it, a few times before the change
  // counts as a swap.
  for (int walk = 0;; ++walk) {
    reset(file);
    if (!resolve_with_rights(path, file.where, file.account, file.as_account, error)) return false;
    if (create_walked(file, protect, protect_count, error)) return true;
    if (error != kErrorFileReplaced || walk + 1 == kWalksOfAReplacedFile) return false;
  }
}

bool output_create_at(OutputFile& file, ResolvedPath& where, int& error) {
  reset(file);
  file.where = where;
  where.dir_fd = -1;
  file.as_account = false;
  return create_walked(file, nullptr, 0, error);
}

namespace {

bool commit(OutputFile& file, int& error) {
  bool ok = dos_flush(file.writer);
  if (!ok) error = file.writer.error == ETIMEDOUT && file.stream ? kErrorStreamStalled : file.writer.error;
  if (file.stream) {
    if (close(file.fd) != 0 && ok) ok = fail(error, errno);
    file.fd = -1;
    return ok;
  }
  bool in_place = false;
  if (ok) ok = set_attributes(file, in_place, error);
  if (ok && in_place) {
    file.written = {file.where.st.st_dev, file.where.st.st_ino};
    ok = rewrite_in_place(file, error);
    close_and_remove(file);
    return ok;
  }
  if (ok && fsync(file.fd) != 0) ok = fail(error, errno);
  // The temporary stays open, and so locked as live, until it has its
  // name.
  if (ok && renameat(file.where.dir_fd, file.temporary_name, file.where.dir_fd, file.where.name) != 0) {
    ok = fail(error, errno);
  }
  if (!ok) {
    close_and_remove(file);
    return false;
  }
  unregister_output(file);
  int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0) ok = fail(error, errno);
  // The rename itself lasts only once the directory is on the disk.
  if (file.where.dir_readable && fsync(file.where.dir_fd) != 0) ok = fail(error, errno);
  return ok;
}

}  // namespace

bool output_commit(OutputFile& file, int& error) {
  bool ok = true;
  if (file.as_account) ok = act_as(file.account, error);
  if (ok) {
    ok = commit(file, error);
  } else {
    output_discard(file);
  }
  if (file.as_account) act_as_root();
  file.as_account = false;
  finish(file);
  return ok;
}

void output_discard(OutputFile& file) {
  if (file.fd < 0) return;
  if (file.stream) {
    close(file.fd);
    file.fd = -1;
  } else {
    // Removing the temporary needs the rights it was made with.
    int error = 0;
    bool lent = file.as_account && act_as(file.account, error);
    close_and_remove(file);
    if (lent) act_as_root();
  }
  file.as_account = false;
  finish(file);
}
