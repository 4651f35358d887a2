#include "safe_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_rules.h"

namespace {

// As the kernel allows: more links on one walk are taken for a loop.
constexpr int kMaxLinks = 40;

// Opens a directory to walk on. One the caller may search but not read is
// opened as a path only: enough to walk through, not to sync.
int open_directory(int at, const char* name, bool& readable) {
  readable = true;
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  readable = false;
  return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool append(char* out, const char* text, size_t length) {
  size_t used = strlen(out);
  if (used + length >= PATH_MAX) return false;
  memcpy(out + used, text, length);
  out[used + length] = '\0';
  return true;
}

// Moves the walk into a directory: fd replaces the one held.
void enter(ResolvedPath& out, int fd, bool readable) {
  if (out.dir_fd >= 0) close(out.dir_fd);
  out.dir_fd = fd;
  out.dir_readable = readable;
}

// Ends a walk that failed: the directory is closed and error set.
bool stop(ResolvedPath& out, int& error, int value) {
  release_path(out);
  error = value;
  return false;
}

// The text of the link name in the directory dir, when the rule lets the
// caller follow it.
bool read_link(int dir, const char* name, const struct stat& link, char* target, int& error) {
  struct stat holder;
  if (fstat(dir, &holder) != 0) {
    error = errno;
    return false;
  }
  if (!may_follow_link({link.st_uid, holder.st_uid, holder.st_mode, geteuid()})) {
    error = kErrorUnsafeLink;
    return false;
  }
  ssize_t n = readlinkat(dir, name, target, PATH_MAX - 1);
  if (n <= 0) {
    error = n < 0 ? errno : ENOENT;
    return false;
  }
  target[n] = '\0';
  return true;
}

}  // namespace

bool resolve_path(const char* path, ResolvedPath& out, int& error) {
  out.dir_fd = -1;
  out.exists = false;
  out.path[0] = '\0';
  out.name[0] = '\0';
  if (path[0] == '\0') {
    error = ENOENT;
    return false;
  }
  // rest holds what is left to walk; a link's text is put in front of it.
  char rest[PATH_MAX];
  if (strlen(path) >= sizeof rest) {
    error = ENAMETOOLONG;
    return false;
  }
  strcpy(rest, path);
  bool readable = false;
  int fd = open_directory(AT_FDCWD, rest[0] == '/' ? "/" : ".", readable);
  if (fd < 0) {
    error = errno;
    return false;
  }
  enter(out, fd, readable);
  if (rest[0] == '/') strcpy(out.path, "/");
  int links = 0;
  for (;;) {
    const char* start = rest;
    while (*start == '/') ++start;
    const char* end = strchr(start, '/');
    size_t length = end == nullptr ? strlen(start) : static_cast<size_t>(end - start);
    const char* after = start + length;
    while (*after == '/') ++after;
    bool last = *after == '\0';
    bool trailing_slash = last && end != nullptr;
    if (length == 0) return stop(out, error, EISDIR);  // "/" alone
    if (length > NAME_MAX) return stop(out, error, ENAMETOOLONG);
    char name[NAME_MAX + 1];
    memcpy(name, start, length);
    name[length] = '\0';

    struct stat st;
    if (fstatat(out.dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno;
      if (error == ENOENT && last && !trailing_slash) {  // a file to create
        strcpy(out.name, name);
        break;
      }
      return stop(out, error, error);
    }
    if (S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      if (++links > kMaxLinks) return stop(out, error, ELOOP);
      if (!read_link(out.dir_fd, name, st, target, error)) return stop(out, error, error);
      // The link's text replaces its name; a slash after the name stays.
      char joined[PATH_MAX];
      if (snprintf(joined, sizeof joined, "%s%s%s", target, end != nullptr ? "/" : "", after) >=
          static_cast<int>(sizeof joined)) {
        return stop(out, error, ENAMETOOLONG);
      }
      strcpy(rest, joined);
      if (target[0] == '/') {
        fd = open_directory(AT_FDCWD, "/", readable);
        if (fd < 0) return stop(out, error, errno);
        enter(out, fd, readable);
        strcpy(out.path, "/");
      }
      continue;
    }
    if (last && !trailing_slash) {
      if (S_ISDIR(st.st_mode)) return stop(out, error, EISDIR);
      out.exists = true;
      out.st = st;
      strcpy(out.name, name);
      break;
    }
    if (!S_ISDIR(st.st_mode)) return stop(out, error, ENOTDIR);
    if (last) return stop(out, error, EISDIR);  // "dir/": a directory is no file to write
    fd = open_directory(out.dir_fd, name, readable);
    if (fd < 0) return stop(out, error, errno);
    enter(out, fd, readable);
    if (!append(out.path, name, length) || !append(out.path, "/", 1)) return stop(out, error, ENAMETOOLONG);
    memmove(rest, after, strlen(after) + 1);
  }
  if (!append(out.path, out.name, strlen(out.name))) return stop(out, error, ENAMETOOLONG);
  return true;
}

void release_path(ResolvedPath& resolved) {
  if (resolved.dir_fd >= 0) close(resolved.dir_fd);
  resolved.dir_fd = -1;
}

int open_path_for_reading(const char* path, int& error) {
  ResolvedPath resolved;
  if (!resolve_path(path, resolved, error)) return -1;
  int fd = -1;
  if (!resolved.exists) {
    error = ENOENT;
  } else {
    fd = openat(resolved.dir_fd, resolved.name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) error = errno;
  }
  release_path(resolved);
  return fd;
}

int open_for_reading(const char* path, int& error) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    error = EISDIR;
    return -1;
  }
  return fd;
}
