#include "safe_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_attributes.h"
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

// Whether the access ACL of the file or directory open at fd (which may be
// opened as a path only) lets accounts other than root write it. No ACL,
// or a file system without them, lets no one; one that cannot be read is
// taken to.
bool acl_lets_others_write_fd(int fd) {
  static unsigned char acl[kMaxAttributeValue];
  ssize_t n = get_attribute(fd, "system.posix_acl_access", acl, sizeof acl);
  if (n < 0) return errno != ENODATA && errno != ENOTSUP;
  return acl_lets_others_write(acl, static_cast<size_t>(n));
}

// Whether root may trust the entries of the directory dir: not when
// another account owns it or may write it, by its mode or by its ACL. A
// sticky world-writable directory (/tmp) is shared by design; the link and
// file rules of file_rules.h guard it.
void check_holder(ResolvedPath& out) {
  if (out.foreign || out.shared || !out.dir_st_valid || !out.as_root) return;
  const struct stat& st = out.dir_st;
  if (st.st_uid != 0) {
    out.foreign = true;
    out.foreign_uid = st.st_uid;
    out.foreign_gid = st.st_gid;
    if (!out.take_rights) return;
    // From this directory on, the walk is the account's.
    int error = 0;
    if (!become_account(account_of(st.st_uid), error)) {
      out.rights_failed = true;
      errno = error;
      return;
    }
    out.rights_taken = true;
    out.as_root = false;
    out.caller = st.st_uid;
  } else if (!sticky_and_world_writable(st.st_mode)) {
    // Without group write in the mode, the mask lets no named entry write.
    out.shared = others_may_write(st.st_mode, st.st_gid) ||
                 ((st.st_mode & S_IWGRP) != 0 && acl_lets_others_write_fd(out.dir_fd));
  }
}

// Moves the walk into a directory: fd replaces the one held. False, with
// errno set, when the rights the directory calls for could not be taken.
bool enter(ResolvedPath& out, int fd, bool readable) {
  if (out.dir_fd >= 0) close(out.dir_fd);
  out.dir_fd = fd;
  out.dir_readable = readable;
  out.dir_st_valid = fstat(fd, &out.dir_st) == 0;
  check_holder(out);
  return !out.rights_failed;
}

// Ends a walk that failed: the directory is closed and error set.
bool stop(ResolvedPath& out, int& error, int value) {
  release_path(out);
  error = value;
  return false;
}

// The text of the link name in the directory dir, when the rule lets the
// caller follow it.
bool read_link(int dir, const struct stat& holder, uid_t caller, const char* name,
               const struct stat& link, char* target, int& error) {
  if (!may_follow_link({link.st_uid, holder.st_uid, holder.st_mode, caller})) {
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
  // Rights are lent only to accounts other than root, so a caller of 0 is
  // root acting as itself.
  out.caller = acting_uid();
  out.as_root = out.caller == 0;
  out.foreign = false;
  out.foreign_uid = 0;
  out.foreign_gid = 0;
  out.shared = false;
  out.rights_taken = false;
  out.rights_failed = false;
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
  if (!enter(out, fd, readable)) return stop(out, error, errno);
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
      if (!out.dir_st_valid) return stop(out, error, EIO);
      if (!read_link(out.dir_fd, out.dir_st, out.caller, name, st, target, error))
        return stop(out, error, error);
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
        if (!enter(out, fd, readable)) return stop(out, error, errno);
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
    if (!enter(out, fd, readable)) return stop(out, error, errno);
    if (!append(out.path, name, length) || !append(out.path, "/", 1)) return stop(out, error, ENAMETOOLONG);
    memmove(rest, after, strlen(after) + 1);
  }
  if (!append(out.path, out.name, strlen(out.name))) return stop(out, error, ENAMETOOLONG);
  return true;
}

bool others_may_write_file(int fd) {
  struct stat st;
  return fstat(fd, &st) != 0 || others_may_write_file(fd, st);
}

bool others_may_write_file(int fd, const struct stat& st) {
  // A sticky bit means nothing on a file.
  if (others_may_write(st.st_mode & ~static_cast<mode_t>(S_ISVTX), st.st_gid)) return true;
  return (st.st_mode & S_IWGRP) != 0 && acl_lets_others_write_fd(fd);
}

bool is_walked_file(const ResolvedPath& where, int fd) {
  struct stat st;
  return where.exists && fstat(fd, &st) == 0 && st.st_dev == where.st.st_dev &&
         st.st_ino == where.st.st_ino;
}

void release_path(ResolvedPath& resolved) {
  if (resolved.dir_fd >= 0) close(resolved.dir_fd);
  resolved.dir_fd = -1;
}

bool resolve_with_rights(const char* path, ResolvedPath& out, Account& account, bool& lent,
                         int& error) {
  lent = false;
  if (!resolve_path(path, out, error)) return false;
  if (out.shared && !out.foreign) {
    release_path(out);
    return fail(error, kErrorSharedDirectory);
  }
  if (!out.foreign) return true;
  account = account_of(out.foreign_uid);
  release_path(out);
  if (!act_as(account, error)) return false;
  lent = true;
  if (resolve_path(path, out, error)) return true;
  act_as_root();
  lent = false;
  return false;
}

int open_walked_file(const ResolvedPath& where, struct stat& st, int& error,
                     ReadableFile accepted) {
  if (!where.exists) {
    error = ENOENT;
    return -1;
  }
  if (accepted == ReadableFile::kRegularOnly && !S_ISREG(where.st.st_mode)) {
    error = kErrorNotRegular;
    return -1;
  }
  int fd =
      openat(where.dir_fd, where.name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  // What was opened may have replaced what the walk found. O_NONBLOCK
  // means nothing to a regular file; anything else is read as usual once
  // open.
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISREG(st.st_mode)) {
    return fd;
  } else if (accepted == ReadableFile::kRegularOnly) {
    error = kErrorNotRegular;
  } else {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
    error = errno;
  }
  close(fd);
  return -1;
}

int open_path_for_reading(const char* path, int& error, ReadableFile accepted,
                          struct stat* opened) {
  ResolvedPath resolved;
  Account account;
  bool lent = false;
  if (!resolve_with_rights(path, resolved, account, lent, error)) return -1;
  struct stat st;
  int fd = open_walked_file(resolved, st, error, accepted);
  if (lent) act_as_root();
  release_path(resolved);
  if (fd >= 0 && opened != nullptr) *opened = st;
  return fd;
}

namespace {

// A name of one of the process's own open files (a pipe at /dev/stdin,
// say): what it opens is what the caller handed the process, and its
// link's text, "pipe:[N]", is no path a walk could follow. Only the name
// of the descriptor itself counts, nothing walked on from it.
bool names_own_descriptor(const char* path) {
  if (strcmp(path, "/dev/stdin") == 0) return true;
  static const char* const kPrefixes[] = {"/dev/fd/", "/proc/self/fd/"};
  for (const char* prefix : kPrefixes) {
    size_t length = strlen(prefix);
    if (strncmp(path, prefix, length) != 0) continue;
    const char* digits = path + length;
    if (*digits == '\0') return false;
    while (*digits >= '0' && *digits <= '9') ++digits;
    return *digits == '\0';
  }
  return false;
}

}  // namespace

int open_for_reading(const char* path, int& error) {
  if (acting_as_root() && !names_own_descriptor(path)) return open_path_for_reading(path, error);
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
