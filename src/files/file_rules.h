// The file layer's decisions that need no system call: which symbolic links
// a run may follow, which existing files it may write, whose directories
// root must not trust, and how its temporary files are named and
// recognised.
#ifndef QRVN_FILE_RULES_H
#define QRVN_FILE_RULES_H

#include <cstddef>
#include <sys/types.h>

// What decides whether a symbolic link is followed: its owner, the
// directory that holds it, and who follows it.
struct LinkFacts {
  uid_t link_owner;
  uid_t dir_owner;
  mode_t dir_mode;
  uid_t caller;  // effective user ID
};

// The kernel's protected-symlinks rule, applied whatever the system's
// setting says: a link in a sticky, world-writable directory is followed
// only when its owner is the caller or the directory's owner. Anyone may
// plant a link in such a directory, so another user's link there may point
// a root run at any file.
bool may_follow_link(const LinkFacts& facts);

// The kernel's protected-regular rule, applied whatever the system's
// setting says, to every file that is not a directory: in a sticky,
// world-writable directory a run writes (in place or by a rename) only a
// file whose owner (facts.link_owner) is the caller or the directory's
// owner. Anyone may plant a hard link to a file they cannot write in such
// a directory, or a FIFO.
bool may_write_existing(const LinkFacts& facts);

// True for a directory of this mode where anyone may create entries and
// only their owners may remove them (/tmp).
bool sticky_and_world_writable(mode_t dir_mode);

// True when accounts other than root may change the entries of a root
// directory of this mode and group: it is writable by a group other than
// root's, or by everyone without the sticky bit. A sticky world-writable
// one is not counted: the link and file rules guard it.
bool others_may_write(mode_t dir_mode, gid_t dir_group);

// The same for a root directory's access ACL (the bytes of
// system.posix_acl_access): true when it lets a named user or group other
// than root write, as its mask allows. The mode's group bits show only the
// mask, so a directory of mode 0775 and group root may still be an
// account's to change. An ACL that cannot be read is taken to let them.
bool acl_lets_others_write(const unsigned char* acl, size_t size);

// True when an access ACL (its bytes) has any entry for a named user or
// group, or cannot be read: beside the owner, the owning group and others,
// someone more may open the file.
bool acl_names_anyone(const unsigned char* acl, size_t size);

// The bytes of the access ACL that holds a mode's permissions and nothing
// more (entries for the owner, the owning group and others only): set on a
// file, it takes away any ACL the file had and gives it those permissions.
constexpr size_t kModeAclSize = 28;
void mode_acl(mode_t mode, unsigned char (&acl)[kModeAclSize]);

// Random bytes in a temporary's name: 64 bits, so that nobody can create a
// run's temporary before it does.
constexpr int kTemporaryRandomBytes = 8;

// ".NAME.qrvn-" followed by the random bytes as lower-case hexadecimal, for
// a target named NAME (the last component of its path). NAME is cut short
// where the whole would pass the longest name a directory holds (255
// bytes), so every name that can be a file's has a temporary. False when
// the result and its NUL do not fit in size.
bool temporary_name(const char* name, const unsigned char* random, char* out, size_t size);

// True when entry is a temporary that temporary_name makes for name: the
// same prefix (NAME cut short as temporary_name cuts it) and exactly the
// random part's number of hexadecimal digits.
bool is_temporary_of(const char* entry, const char* name);

// The mode a file created with mode requested gets in a directory whose
// default ACL is acl (the bytes of system.posix_acl_default): the umask is
// not applied, the ACL's owner, group class (its mask, or its group entry
// without one) and others' permissions are. False when acl is not a valid
// ACL.
bool mode_under_default_acl(const unsigned char* acl, size_t size, mode_t requested, mode_t& mode);

#endif
