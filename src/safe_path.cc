/*
 * Walks a path one name at a time, looking each up from a descriptor of the directory reached so
 * far, so that a link is checked before it is followed. resolve_path ends with that directory held
 * open in dir_fd and the last name beside it. Callers open the name relative to dir_fd, as
 * open_path_for_reading does, and must call release_path after a success; after a failure nothing
 * is held open.
 */
#include "safe_path.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "file_rules.h"

namespace {

// As the kernel allows: more links on one walk are taken for a loop.
constexpr int kMaxLinks = 40;

const char* const kUnsafeLinkText =
    "Symbolic link in a sticky world-writable directory, owned by neither you nor the directory's owner";
const char* const kBlockDeviceText = "A block device is never written";
const char* const kLockTimeoutText = "Another run held the lock for too long";

// Opens a directory to walk on. One the caller may search but not read is
// opened as a path only: enough to walk through, not to sync.
int open_directory(int at, const char* name, bool& readable) {
  readable = true;
  // O_NOFOLLOW makes the open fail if the name has become a link since resolve_path looked at it.
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  readable = false;
  return openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool append(char* out, const char* text, size_t length) {
  size_t used = strlen(out);
  // The sum must stay below PATH_MAX to leave room for the final zero byte; on refusal out is
  // unchanged.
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

}  // namespace

const char* file_error_text(int error) {
  switch (error) {
    case kErrorUnsafeLink: return kUnsafeLinkText;
    case kErrorBlockDevice: return kBlockDeviceText;
    case kErrorLockTimeout: return kLockTimeoutText;
    default: return strerror(error);
  }
}

bool resolve_path(const char* path, ResolvedPath& out, int& error) {
  // Overwritten without a close, so out must not still hold a directory from an earlier walk.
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
    // For "bbs//out/" the first pass takes "bbs" and leaves after at "out/"; the second takes
    // "out" with last and trailing_slash both true.
    const char* end = strchr(start, '/');
    size_t length = end == nullptr ? strlen(start) : static_cast<size_t>(end - start);
    const char* after = start + length;
    while (*after == '/') ++after;
    bool last = *after == '\0';
    bool trailing_slash = last && end != nullptr;
    // A length of 0 means only slashes were left, as for "/", which names a directory.
    if (length == 0 || length > NAME_MAX) {
      error = length == 0 ? EISDIR : ENAMETOOLONG;
      release_path(out);
      return false;
    }
    char name[NAME_MAX + 1];
    memcpy(name, start, length);
    name[length] = '\0';

    struct stat st;
    if (fstatat(out.dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno;
      // Only the final name may be missing: exists stays false, and dir_fd and name say where to
      // create it. A missing directory on the way, or "new/", fails.
      if (error == ENOENT && last && !trailing_slash) {  // a file to create
        strcpy(out.name, name);
        break;
      }
      release_path(out);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat dir;
      // Counted over the whole walk, so links that lead to each other end at the 41st.
      if (++links > kMaxLinks) {
        error = ELOOP;
      } else if (fstat(out.dir_fd, &dir) != 0) {
        error = errno;
      } else if (!may_follow_link({st.st_uid, dir.st_uid, dir.st_mode, geteuid()})) {
        error = kErrorUnsafeLink;
      } else {
        error = 0;
      }
      char target[PATH_MAX];
      ssize_t n = error == 0 ? readlinkat(out.dir_fd, name, target, sizeof target - 1) : -1;
      if (error == 0 && n < 0) error = errno;
      if (error == 0 && n == 0) error = ENOENT;
      // Counts the link's text, one slash and the names after it, so the copies into joined and
      // rest below fit.
      if (error == 0 && static_cast<size_t>(n) + 1 + strlen(after) >= sizeof rest) error = ENAMETOOLONG;
      if (error != 0) {
        release_path(out);
        return false;
      }
      target[n] = '\0';
      // The link's text replaces its name; a slash after the name stays.
      char joined[PATH_MAX];
      // Built apart because after points into rest. With "cur" linked to "v2", "cur/a.txt" becomes
      // "v2/a.txt".
      strcpy(joined, target);
      if (end != nullptr) strcat(joined, "/");
      strcat(joined, after);
      strcpy(rest, joined);
      // An absolute link restarts at the root; a relative one goes on from the directory held,
      // which is the one the link is in.
      if (target[0] == '/') {
        fd = open_directory(AT_FDCWD, "/", readable);
        if (fd < 0) {
          error = errno;
          release_path(out);
          return false;
        }
        enter(out, fd, readable);
        strcpy(out.path, "/");
      }
      continue;
    }
    if (last && !trailing_slash) {
      if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
        release_path(out);
        return false;
      }
      out.exists = true;
      out.st = st;
      strcpy(out.name, name);
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      error = ENOTDIR;
      release_path(out);
      return false;
    }
    if (last) {  // "dir/": a directory is no file to write
      error = EISDIR;
      release_path(out);
      return false;
    }
    fd = open_directory(out.dir_fd, name, readable);
    if (fd < 0 || !append(out.path, name, length) || !append(out.path, "/", 1)) {
      error = fd < 0 ? errno : ENAMETOOLONG;
      // This descriptor is not yet in out, so release_path would not close it.
      if (fd >= 0) close(fd);
      release_path(out);
      return false;
    }
    enter(out, fd, readable);
    memmove(rest, after, strlen(after) + 1);
  }
  // The path so far is empty or ends in a slash, so the name completes it.
  if (!append(out.path, out.name, strlen(out.name))) {
    error = ENAMETOOLONG;
    release_path(out);
    return false;
  }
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
    // The name was no link when resolved; O_NOFOLLOW refuses one put there since.
    fd = openat(resolved.dir_fd, resolved.name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) error = errno;
  }
  release_path(resolved);
  return fd;
}
