#include "output_file.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "file_rules.h"

namespace {

// A temporary name is drawn again only when one with that name exists,
// which random names make all but impossible: a few tries are plenty.
constexpr int kTemporaryAttempts = 4;
// Output files open at once: qrvn has at most three (QRVN.CFG and the two
// bulletins).
constexpr int kMaxOpenOutputs = 8;
// The largest list of attribute names and the largest attribute value the
// kernel allows (XATTR_LIST_MAX, XATTR_SIZE_MAX).
constexpr size_t kMaxAttributeList = 65536;
constexpr size_t kMaxAttributeValue = 65536;
constexpr size_t kDirectoryBufferSize = 8192;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The files whose temporaries a signal handler must remove. A signal can
// come at any moment, so the handler finds them here; an entry is set
// before its temporary is created and cleared once it is renamed or
// removed.
OutputFile* volatile g_open_outputs[kMaxOpenOutputs];
bool g_prepared = false;

void remove_open_temporaries() {
  for (OutputFile* volatile& slot : g_open_outputs) {
    OutputFile* file = slot;
    if (file != nullptr) unlinkat(file->where.dir_fd, file->temporary_name, 0);
  }
}

void on_cleanup_signal(int sig) {
  remove_open_temporaries();
  // Ending by the signal itself tells the caller what happened (a shell
  // shows status 128 + the signal's number).
  signal(sig, SIG_DFL);
  raise(sig);
}

bool register_output(OutputFile& file) {
  for (OutputFile* volatile& slot : g_open_outputs) {
    if (slot == nullptr) {
      slot = &file;
      return true;
    }
  }
  return false;
}

void unregister_output(OutputFile& file) {
  for (OutputFile* volatile& slot : g_open_outputs) {
    if (slot == &file) slot = nullptr;
  }
}

bool is_open_temporary(const char* name) {
  for (OutputFile* volatile& slot : g_open_outputs) {
    OutputFile* file = slot;
    if (file != nullptr && strcmp(file->temporary_name, name) == 0) return true;
  }
  return false;
}

// Keeps SIGINT, SIGTERM and SIGHUP from cutting an in-place rewrite short.
struct SignalBlock {
  sigset_t old;
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
};

bool fail(int& error, int value) {
  error = value;
  return false;
}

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

// Removes the temporaries of this target that a killed run left: no live
// run has one, since a run holds the lock while its temporaries exist.
void remove_stale_temporaries(const ResolvedPath& where) {
  if (!where.dir_readable || lseek(where.dir_fd, 0, SEEK_SET) != 0) return;
  alignas(dirent64) char buffer[kDirectoryBufferSize];
  for (;;) {
    ssize_t n = getdents64(where.dir_fd, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (is_temporary_of(entry->d_name, where.name) && !is_open_temporary(entry->d_name)) {
        unlinkat(where.dir_fd, entry->d_name, 0);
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
    if (file.fd >= 0) return true;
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

// A device or FIFO is opened without waiting for a reader (a FIFO with none
// fails with ENXIO) and then written normally; a socket is connected to.
bool open_stream(OutputFile& file, int& error) {
  if (S_ISSOCK(file.where.st.st_mode)) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (strlen(file.where.path) >= sizeof address.sun_path) return fail(error, ENAMETOOLONG);
    strcpy(address.sun_path, file.where.path);
    file.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (file.fd < 0) return fail(error, errno);
    if (connect(file.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      error = errno;
      close(file.fd);
      file.fd = -1;
      return false;
    }
    return true;
  }
  file.fd = openat(file.where.dir_fd, file.where.name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (file.fd < 0) return fail(error, errno);
  int flags = fcntl(file.fd, F_GETFL);
  if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    close(file.fd);
    file.fd = -1;
    return false;
  }
  return true;
}

bool may_not_set(int error) { return error == EPERM || error == EACCES || error == ENOTSUP; }

// Copies the old file's extended attributes, POSIX ACLs
// (system.posix_acl_access) among them, to the temporary. One the caller
// may not set (trusted.*, say, for a user other than root) is left out.
bool copy_attributes(const OutputFile& file, int& error) {
  static char names[kMaxAttributeList];
  static char value[kMaxAttributeValue];
  ssize_t length = llistxattr(file.where.path, names, sizeof names);
  if (length < 0) return errno == ENOTSUP ? true : fail(error, errno);
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
    const char* name = names + at;
    ssize_t size = lgetxattr(file.where.path, name, value, sizeof value);
    if (size < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return fail(error, errno);
    }
    if (fsetxattr(file.fd, name, value, static_cast<size_t>(size), 0) != 0 && !may_not_set(errno)) {
      return fail(error, errno);
    }
  }
  return true;
}

// The new contents, whole in the temporary, written over the old file:
// for a file whose owner a rename cannot keep, or that has other hard
// links. Signals wait until it is done, so they never cut it short.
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

void close_and_remove(OutputFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.in_memory) unlinkat(file.where.dir_fd, file.temporary_name, 0);
  unregister_output(file);
}

void finish(OutputFile& file) { release_path(file.where); }

// Gives the temporary what the old file had, or a new file's mode.
bool set_attributes(OutputFile& file, bool& in_place, int& error) {
  const struct stat& old = file.where.st;
  if (!file.where.exists) return fchmod(file.fd, file.new_mode) == 0 || fail(error, errno);
  in_place = file.in_memory || old.st_nlink > 1;
  if (in_place) return true;
  if (fchown(file.fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM) return fail(error, errno);
    in_place = true;  // the owner could not be kept
    return true;
  }
  if (!copy_attributes(file, error)) return false;
  // After fchown, which clears the set-user-ID and set-group-ID bits, and
  // after the ACL, which sets the group bits from its mask.
  return fchmod(file.fd, old.st_mode & 07777) == 0 || fail(error, errno);
}

}  // namespace

void output_prepare_process() {
  if (g_prepared) return;
  g_prepared = true;
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = on_cleanup_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : kCleanupSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kCleanupSignals) {
    struct sigaction old;
    // A signal ignored on purpose (nohup, say) stays ignored.
    if (sigaction(sig, &action, &old) == 0 && old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
  }
}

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
