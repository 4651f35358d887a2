// Finding the file a path names before it is written. The walk goes one
// component at a time from an open directory, so every symbolic link on the
// way, in the middle of the path or at its end, is seen and followed only
// where may_follow_link allows it.
#ifndef QRVN_SAFE_PATH_H
#define QRVN_SAFE_PATH_H

#include <climits>
#include <sys/stat.h>

#include "account.h"
#include "file_errors.h"

struct ResolvedPath {
  int dir_fd = -1;             // the directory that holds the file, open
  bool dir_readable = false;   // dir_fd can be read and synced (not O_PATH)
  bool dir_st_valid = false;   // dir_st holds the directory's status
  struct stat dir_st;
  char name[NAME_MAX + 1];     // the file's name in that directory
  char path[PATH_MAX];         // the whole path walked, links replaced
  bool exists = false;         // a file (never a link) stands at name
  struct stat st;              // its status, when it exists
  // Met by a walk of root acting as itself: the first directory on the way
  // that another account owns (foreign, its owner and group), or that
  // accounts other than root may write and that is not sticky and
  // world-writable (shared). Their entries are that account's to change,
  // so root must not trust what it finds there.
  bool as_root = false;  // walked by root acting as itself
  uid_t caller = 0;      // whose rights the walk was made with
  bool foreign = false;
  uid_t foreign_uid = 0;
  gid_t foreign_gid = 0;
  bool shared = false;
  // Asked for by the caller before the walk: a root walk that meets a
  // directory of another account takes that account's rights there for
  // the rest of the run (become_account) and walks on with them, so what
  // it held until then is kept and nothing is walked twice. rights_taken
  // tells that it happened; rights_failed that the rights could not be
  // taken, and the walk stopped with the error.
  bool take_rights = false;
  bool rights_taken = false;
  bool rights_failed = false;
};

// Walks path to the file it names, following links as the rule allows and
// at most 40 of them. True with out filled (the file may be missing while
// its directory exists); false with error set: ENOENT, ENOTDIR, EISDIR (the
// path names a directory), ELOOP, ENAMETOOLONG, kErrorUnsafeLink, or the
// error of a failed call.
bool resolve_path(const char* path, ResolvedPath& out, int& error);

// True when fd, opened after the walk, is the file the walk found (the same
// device and inode), not one put in its place meanwhile.
bool is_walked_file(const ResolvedPath& where, int fd);

// Closes the directory a resolve_path left open.
void release_path(ResolvedPath& resolved);

// resolve_path with the rights the path must be walked with. A walk of
// root that met a directory of another account is walked again with that
// account's rights, which are left lent (lent set, account filled: the
// caller gives them back with act_as_root); one that met a shared
// directory fails with kErrorSharedDirectory.
bool resolve_with_rights(const char* path, ResolvedPath& out, Account& account, bool& lent,
                         int& error);

// What open_path_for_reading accepts.
enum class ReadableFile { kAny, kRegularOnly };

// Opens the file a walk found (where.exists) for reading, by its name in
// the directory the walk holds, without following a link and without
// waiting: a descriptor with st its status, or -1 with error set. Anything
// but a regular file is refused (kErrorNotRegular) when only one will do.
int open_walked_file(const ResolvedPath& where, struct stat& st, int& error, ReadableFile accepted);

// Opens the file at path for reading, walked as resolve_with_rights walks
// it, without waiting (a FIFO with no writer does not hold the open up): a
// file descriptor, or -1 with error set (ENOENT for a missing file, EISDIR
// for a directory, kErrorNotRegular for anything but a regular file when
// only one will do). A special file is read as usual once open.
int open_path_for_reading(const char* path, int& error, ReadableFile accepted = ReadableFile::kAny,
                          struct stat* opened = nullptr);

// True when accounts other than root may write the file open at fd: its
// mode lets a group other than root's or everyone write, or its ACL a
// named user or group. What such a file says (the paths in QRVN.CFG) is
// theirs to choose, so root acting as itself must not act on it.
bool others_may_write_file(int fd);
// The same, with st the file's status already read.
bool others_may_write_file(int fd, const struct stat& st);

// Opens path for reading as open(2) does, every link followed: for the
// files a user names on qvdb's command line. A directory is refused
// (EISDIR): reading one would look like an empty file. Root acting as
// itself reads as open_path_for_reading does instead: a file in another
// account's directory with that account's rights, none through a root
// directory others may write or another user's link in a sticky
// world-writable directory, so that what an account links there never
// hands it what only root may read.
int open_for_reading(const char* path, int& error);

#endif
