// Finding the file a path names before it is written. The walk goes one
// component at a time from an open directory, so every symbolic link on the
// way, in the middle of the path or at its end, is seen and followed only
// where may_follow_link allows it.
#ifndef QRVN_SAFE_PATH_H
#define QRVN_SAFE_PATH_H

#include <climits>
#include <sys/stat.h>

#include "file_errors.h"

struct ResolvedPath {
  int dir_fd = -1;             // the directory that holds the file, open
  bool dir_readable = false;   // dir_fd can be read and synced (not O_PATH)
  char name[NAME_MAX + 1];     // the file's name in that directory
  char path[PATH_MAX];         // the whole path walked, links replaced
  bool exists = false;         // a file (never a link) stands at name
  struct stat st;              // its status, when it exists
};

// Walks path to the file it names, following links as the rule allows and
// at most 40 of them. True with out filled (the file may be missing while
// its directory exists); false with error set: ENOENT, ENOTDIR, EISDIR (the
// path names a directory), ELOOP, ENAMETOOLONG, kErrorUnsafeLink, or the
// error of a failed call.
bool resolve_path(const char* path, ResolvedPath& out, int& error);

// Closes the directory a resolve_path left open.
void release_path(ResolvedPath& resolved);

// Opens the file at path for reading, its links followed as resolve_path
// follows them: a file descriptor, or -1 with error set (ENOENT for a
// missing file, EISDIR for a directory).
int open_path_for_reading(const char* path, int& error);

// Opens path for reading as open(2) does, every link followed: for the
// files a user names on qvdb's command line. A directory is refused
// (EISDIR): reading one would look like an empty file.
int open_for_reading(const char* path, int& error);

#endif
