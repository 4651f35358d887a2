// What a replacement keeps of the file it replaces: owner, group, mode and
// extended attributes (POSIX ACLs among them), and only those: the ACL the
// temporary took from its directory's default ACL is not kept. A new file
// gets the mode (and ACL) a plain creation would give it.
#ifndef QRVN_FILE_ATTRIBUTES_H
#define QRVN_FILE_ATTRIBUTES_H

#include <cstddef>
#include <sys/types.h>

struct OutputFile;
struct ResolvedPath;

// The largest attribute value the kernel allows (XATTR_SIZE_MAX).
constexpr size_t kMaxAttributeValue = 65536;

// getxattr of the file open at fd, which may be opened as a path only:
// through its name in /proc, or, without /proc, on the descriptor itself.
ssize_t get_attribute(int fd, const char* name, void* value, size_t size);

// The mode a file created with mode requested gets in where's directory
// when it has a default ACL (no umask then): true with mode set; false
// when the directory has none.
bool default_acl_mode(const ResolvedPath& where, mode_t requested, mode_t& mode);

// Gives file's temporary what the old file had, or a new file's mode.
// in_place is set when the new contents must go over the old file instead
// of replacing it: it has other hard links, its owner could not be kept,
// or they wait in memory.
bool set_attributes(OutputFile& file, bool& in_place, int& error);

#endif
