#include "file_attributes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "file_rules.h"
#include "output_file.h"

namespace {

// The largest list of attribute names the kernel allows (XATTR_LIST_MAX).
constexpr size_t kMaxAttributeList = 65536;

constexpr const char* kAccessAcl = "system.posix_acl_access";

bool may_not_set(int error) { return error == EPERM || error == EACCES || error == ENOTSUP; }

// The name of fd in /proc: what an O_PATH descriptor's attributes are
// read through (the calls on the descriptor itself refuse one).
void fd_path(int fd, char (&out)[32]) { snprintf(out, sizeof out, "/proc/self/fd/%d", fd); }

// Without /proc (ENOENT), the calls on the descriptor, which serve one
// opened for reading.
ssize_t list_attributes(int fd, char* names, size_t size) {
  char path[32];
  fd_path(fd, path);
  ssize_t n = listxattr(path, names, size);
  return n >= 0 || errno != ENOENT ? n : flistxattr(fd, names, size);
}

// Copies the old file's extended attributes, POSIX ACLs (kAccessAcl)
// among them, to the temporary: read from the
// old file the walk found, whatever its name names now. One the caller
// may not set (trusted.*, say, for a user other than root) is left out.
bool copy_attributes(const OutputFile& file, bool& acl_copied, int& error) {
  static char names[kMaxAttributeList];
  static char value[kMaxAttributeValue];
  ssize_t length = list_attributes(file.old_fd, names, sizeof names);
  if (length < 0) return errno == ENOTSUP ? true : fail(error, errno);
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(strlen(names + at)) + 1) {
    const char* name = names + at;
    ssize_t size = get_attribute(file.old_fd, name, value, sizeof value);
    if (size < 0) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return fail(error, errno);
    }
    if (fsetxattr(file.fd, name, value, static_cast<size_t>(size), 0) != 0) {
      if (!may_not_set(errno)) return fail(error, errno);
    } else if (strcmp(name, kAccessAcl) == 0) {
      acl_copied = true;
    }
  }
  return true;
}

}  // namespace

ssize_t get_attribute(int fd, const char* name, void* value, size_t size) {
  char path[32];
  fd_path(fd, path);
  ssize_t n = getxattr(path, name, value, size);
  return n >= 0 || errno != ENOENT ? n : fgetxattr(fd, name, value, size);
}

bool default_acl_mode(const ResolvedPath& where, mode_t requested, mode_t& mode) {
  static unsigned char acl[kMaxAttributeValue];
  ssize_t size = get_attribute(where.dir_fd, "system.posix_acl_default", acl, sizeof acl);
  return size > 0 && mode_under_default_acl(acl, static_cast<size_t>(size), requested, mode);
}

bool set_attributes(OutputFile& file, bool& in_place, int& error) {
  const struct stat& old = file.where.st;
  if (!file.where.exists) return fchmod(file.fd, file.new_mode) == 0 || fail(error, errno);
  // Other names of the file see the new contents, except in a sticky
  // world-writable directory, where anyone may have linked a file they
  // cannot write: there the name alone gets the new file.
  in_place =
      file.in_memory || (old.st_nlink > 1 && !sticky_and_world_writable(file.where.dir_st.st_mode));
  if (in_place) return true;
  bool same_owner = old.st_uid == file.temporary_uid && old.st_gid == file.temporary_gid;
  if (!same_owner && fchown(file.fd, old.st_uid, old.st_gid) != 0) {
    if (errno != EPERM) return fail(error, errno);
    in_place = true;  // the owner could not be kept
    return true;
  }
  bool acl_copied = false;
  if (!copy_attributes(file, acl_copied, error)) return false;
  mode_t mode = old.st_mode & 07777;
  // The temporary took an access ACL from the directory's default ACL, if
  // it has one; the new file carries the old file's ACL alone, or none.
  // Without one to copy, the ACL that holds just the old mode's permissions
  // takes the inherited one away and sets them, in one call (a file system
  // without ACLs has none to take away).
  if (!acl_copied) {
    unsigned char acl[kModeAclSize];
    mode_acl(mode, acl);
    if (fsetxattr(file.fd, kAccessAcl, acl, sizeof acl, 0) == 0) {
      if ((mode & 07000) == 0) return true;
    } else if (errno != ENOTSUP) {
      return fail(error, errno);
    }
  }
  // After fchown, which clears the set-user-ID and set-group-ID bits, and
  // after the ACL, which sets the group bits from its mask.
  return fchmod(file.fd, mode) == 0 || fail(error, errno);
}
