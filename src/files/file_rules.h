// The file layer's decisions that need no system call: which symbolic links
// a run may follow, and how its temporary files are named and recognised.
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

// Random bytes in a temporary's name: 64 bits, so that nobody can create a
// run's temporary before it does.
constexpr int kTemporaryRandomBytes = 8;

// ".NAME.qrvn-" followed by the random bytes as lower-case hexadecimal, for
// a target named NAME (the last component of its path). False when the
// result and its NUL do not fit in size.
bool temporary_name(const char* name, const unsigned char* random, char* out, size_t size);

// True when entry is a temporary that temporary_name makes for name: the
// same prefix and exactly the random part's number of hexadecimal digits.
bool is_temporary_of(const char* entry, const char* name);

#endif
