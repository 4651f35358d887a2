/*
 * Writes new contents beside a file and swaps them in with a rename. output_create settles the
 * real target, opens the temporary and attaches the writer; the caller writes through that writer
 * and ends with output_commit or output_discard. The fd carries the state between these calls: it
 * is 0 or above only while a temporary is pending.
 */
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each pass spends one readlink, the last to see that no link is left, so a chain of 39 links
// resolves and one of 40 ends in ELOOP.
constexpr int kMaxLinkDepth = 40;

// Follows symbolic links so that the file a link points to is replaced and
// the link itself stays.
bool resolve_target(const char* path, char* out, int& error) {
  if (strlen(path) >= PATH_MAX) {
    error = ENAMETOOLONG;
    return false;
  }
  strcpy(out, path);
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    char link[PATH_MAX];
    ssize_t n = readlink(out, link, sizeof link - 1);
    if (n < 0) return true;  // not a link (or missing): out is the target
    link[n] = '\0';
    if (link[0] == '/') {
      strcpy(out, link);
      continue;
    }
    // A relative link is relative to the directory that holds it.
    char joined[PATH_MAX];
    const char* slash = strrchr(out, '/');
    // For out "/bbs/top" this is 5, so the link text "new/a" gives "/bbs/new/a".
    int dir_length = slash == nullptr ? 0 : static_cast<int>(slash - out + 1);
    if (snprintf(joined, sizeof joined, "%.*s%s", dir_length, out, link) >= PATH_MAX) {
      error = ENAMETOOLONG;
      return false;
    }
    strcpy(out, joined);
  }
  error = ELOOP;
  return false;
}

// The temporary sits in the target's directory, so the rename never crosses
// file systems: ".NAME.qrvn-PID-N".
bool make_temporary_name(const char* target, char* out, int attempt) {
  const char* slash = strrchr(target, '/');
  int dir_length = slash == nullptr ? 0 : static_cast<int>(slash - target + 1);
  int n = snprintf(out, PATH_MAX, "%.*s.%s.qrvn-%ld-%d", dir_length, target, target + dir_length,
                   static_cast<long>(getpid()), attempt);
  return n > 0 && n < PATH_MAX;
}

void close_and_remove(OutputFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  unlink(file.temporary);
}

}  // namespace

bool output_is_open(const OutputFile& file) { return file.fd >= 0; }

bool output_create(OutputFile& file, const char* path, int& error) {
  file.fd = -1;
  if (path[0] == '\0') {
    error = ENOENT;
    return false;
  }
  if (!resolve_target(path, file.target, error)) return false;
  struct stat st;
  if (stat(file.target, &st) == 0 && S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return false;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!make_temporary_name(file.target, file.temporary, attempt)) {
      error = ENAMETOOLONG;
      return false;
    }
    // O_EXCL refuses a name that already exists, so a leftover temporary is not overwritten; the
    // next attempt number gives another name.
    file.fd = open(file.temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file.fd >= 0) break;
    if (errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  if (file.fd < 0) {
    error = EEXIST;
    return false;
  }
  dos_writer_open_fd(file.writer, file.fd);
  return true;
}

bool output_commit(OutputFile& file, int& error) {
  bool ok = dos_flush(file.writer);
  if (!ok) error = file.writer.error;
  struct stat st;
  // With no old file the stat fails, and the new file keeps the mode it was created with.
  if (ok && stat(file.target, &st) == 0 && fchmod(file.fd, st.st_mode & 07777) != 0) {
    ok = false;
    error = errno;
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  if (ok && fsync(file.fd) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    close_and_remove(file);
    return false;
  }
  int fd = file.fd;
  // Cleared before the close, so that a later output_discard does nothing.
  file.fd = -1;
  if (close(fd) != 0 || rename(file.temporary, file.target) != 0) {
    error = errno;
    unlink(file.temporary);
    return false;
  }
  return true;
}

void output_discard(OutputFile& file) {
  if (file.fd >= 0) close_and_remove(file);
}
