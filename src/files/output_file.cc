#include "output_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_attributes.h"
#include "in_place.h"
#include "output_signals.h"
#include "special_files.h"
#include "temporaries.h"

namespace {

void finish(OutputFile& file) { release_path(file.where); }

}  // namespace

bool output_is_open(const OutputFile& file) { return file.fd >= 0; }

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

bool output_create(OutputFile& file, const char* path, const ProtectedFile* protect, int protect_count,
                   int& error) {
  output_prepare_process();
  file.fd = -1;
  file.stream = false;
  file.in_memory = false;
  file.temporary_name[0] = '\0';
  file.temporary[0] = '\0';
  if (!resolve_path(path, file.where, error)) return false;
  const struct stat& st = file.where.st;
  bool ok = true;
  if (file.where.exists) {
    for (int i = 0; ok && i < protect_count; ++i) {
      if (st.st_dev == protect[i].id.dev && st.st_ino == protect[i].id.ino) ok = fail(error, protect[i].error);
    }
    if (ok && S_ISBLK(st.st_mode)) ok = fail(error, kErrorBlockDevice);
    file.stream = S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    // Root may write any file; anyone else leaves alone a file they could
    // not open for writing, rather than replace it by a rename.
    if (ok && !file.stream && geteuid() != 0 &&
        faccessat(file.where.dir_fd, file.where.name, W_OK, AT_EACCESS) != 0) {
      ok = fail(error, errno);
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    file.new_mode = 0666 & ~mask;
  }
  if (ok && file.stream) {
    ok = open_stream(file, error);
  } else if (ok) {
    remove_stale_temporaries(file.where);
    ok = create_temporary(file, error);
  }
  if (!ok) {
    finish(file);
    return false;
  }
  dos_writer_open_fd(file.writer, file.fd);
  return true;
}

bool output_commit(OutputFile& file, int& error) {
  bool ok = dos_flush(file.writer);
  if (!ok) error = file.writer.error;
  if (file.stream) {
    if (close(file.fd) != 0 && ok) ok = fail(error, errno);
    file.fd = -1;
    finish(file);
    return ok;
  }
  bool in_place = false;
  if (ok) ok = set_attributes(file, in_place, error);
  if (ok && in_place) {
    ok = rewrite_in_place(file, error);
    close_and_remove(file);
    finish(file);
    return ok;
  }
  if (ok && fsync(file.fd) != 0) ok = fail(error, errno);
  int fd = file.fd;
  file.fd = -1;
  if (close(fd) != 0 && ok) ok = fail(error, errno);
  if (ok && renameat(file.where.dir_fd, file.temporary_name, file.where.dir_fd, file.where.name) != 0) {
    ok = fail(error, errno);
  }
  if (!ok) {
    close_and_remove(file);
    finish(file);
    return false;
  }
  unregister_output(file);
  // The rename itself lasts only once the directory is on the disk.
  if (file.where.dir_readable && fsync(file.where.dir_fd) != 0) ok = fail(error, errno);
  finish(file);
  return ok;
}

void output_discard(OutputFile& file) {
  if (file.fd < 0) return;
  if (file.stream) {
    close(file.fd);
    file.fd = -1;
  } else {
    close_and_remove(file);
  }
  finish(file);
}
