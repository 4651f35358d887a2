// The file layer: every file qrvn and qvdb write goes through here, and
// this is what it promises.
//
// - A regular file is replaced only once its new contents are complete:
//   they go to a temporary file beside it (temporaries.h), which
//   output_commit syncs and renames over it, then syncs the directory. A
//   failure or a kill before the rename leaves the old file; after it, the
//   new one, whole. A temporary that a killed run left is recognised by its
//   name and removed by the next one.
// - The new file gets the old one's owner, group, mode and extended
//   attributes, ACLs among them, and no ACL entry the old one had not
//   (file_attributes.h).
// - Where a rename would lose something that cannot be copied (the owner,
//   other hard links), or the directory does not let the caller create the
//   temporary but the file lets them write it, the new contents are
//   written over the old file in place instead (in_place.h).
// - A character device, FIFO or socket is written as a stream and never
//   replaced; a block device is refused (special_files.h).
// - Paths are walked one component at a time (safe_path.h), so links are
//   followed only where the protected-symlinks rule allows (file_rules.h),
//   and every later step works on what the walk opened: the directory, and
//   the old file checked to be the one the walk found.
// - In a sticky world-writable directory only a file of the caller or of
//   the directory's owner is written (the protected-regular rule).
// - Root acting as itself writes in another account's directory with that
//   account's rights only, and not at all in a root directory that other
//   accounts may write (account.h).
// - SIGINT, SIGTERM and SIGHUP remove the open temporaries before the
//   process ends by them (output_signals.h).
//
// An OutputFile holds a 16 KB buffer and two paths: keep it in static
// storage or on the heap.
#ifndef QRVN_OUTPUT_FILE_H
#define QRVN_OUTPUT_FILE_H

#include <climits>
#include <sys/types.h>

#include "dos_stream.h"
#include "safe_path.h"
#include "special_files.h"

// A file as the system knows it, whatever path names it.
struct FileId {
  dev_t dev;
  ino_t ino;
};

// A file that is never written over, and the error a target that is this
// file gets (one of the codes of file_errors.h).
struct ProtectedFile {
  FileId id;
  int error;
};

struct OutputFile {
  ResolvedPath where;                // the target: its directory and name
  char temporary_name[NAME_MAX + 1];  // the new contents, in that directory
  char temporary[PATH_MAX];          // the temporary's whole path
  bool stream = false;               // written directly, never replaced
  bool in_memory = false;            // the new contents wait in memory, for an in-place rewrite
  mode_t new_mode = 0;               // a new file's mode, as a plain creation would give it
  int fd = -1;
  int old_fd = -1;          // the old file as the walk found it (O_PATH), while it exists
  bool as_account = false;  // every step on the file is done with account's rights
  // How long a stream may take to take in everything, from its open.
  int stream_milliseconds = kStreamWriteMilliseconds;
  Account account;
  FileId written = {};      // the file that stands at the target once committed
  uid_t temporary_uid = 0;  // the temporary's owner and group as created
  gid_t temporary_gid = 0;
  DosWriter writer;
};

// Ignores SIGXFSZ and SIGPIPE (a write past the file-size limit or into a
// pipe no one reads then fails and is reported) and, on SIGINT, SIGTERM and SIGHUP, removes the
// temporaries still open and ends the process by the signal. Called by output_create; a program
// calls it first to have it from the start.
void output_prepare_process();

// Gets path ready to be written: checks it, removes what killed runs left
// for it and creates the temporary (or opens a stream). False, with error
// set, when it cannot be: an empty path, a directory, a missing
// directory, a link the protected-symlinks rule refuses
// (kErrorUnsafeLink), a block device, an existing file the caller may not
// write (EACCES), one of the protected files (its error), or a failed
// call.
bool output_create(OutputFile& file, const char* path, const ProtectedFile* protect, int protect_count,
                   int& error);
bool output_create(OutputFile& file, const char* path, int& error);

// The same for a target already walked to and held, with the rights the
// process has now: file takes over where (its directory is closed with the
// file's, and where.dir_fd is -1 after).
bool output_create_at(OutputFile& file, ResolvedPath& where, int& error);

// Finishes the file: a stream is flushed and closed; a replacement is
// flushed, given the old file's attributes, synced, renamed over the
// target and its directory synced. On failure, with error set, the
// temporary is removed and the target is untouched, except when the
// rename had already happened (the new file stands whole) or the file is
// rewritten in place.
bool output_commit(OutputFile& file, int& error);

// Removes the temporary, if one is still open; the target is not touched.
void output_discard(OutputFile& file);

bool file_id_of_fd(int fd, FileId& id);
bool file_id_of_path(const char* path, FileId& id);

#endif
