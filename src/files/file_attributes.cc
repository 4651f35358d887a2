#include "file_attributes.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "output_file.h"

namespace {

// The largest list of attribute names and the largest attribute value the
// kernel allows (XATTR_LIST_MAX, XATTR_SIZE_MAX).
constexpr size_t kMaxAttributeList = 65536;
constexpr size_t kMaxAttributeValue = 65536;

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

}  // namespace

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
