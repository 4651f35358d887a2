// A file that replaces the one at its path only once it is complete: the
// new contents go to a temporary file beside the target and are moved into
// place by output_commit. Until then the old file stays as it was.
#ifndef QRVN_OUTPUT_FILE_H
#define QRVN_OUTPUT_FILE_H

#include <climits>

#include "dos_stream.h"

struct OutputFile {
  char target[PATH_MAX];     // the file to replace (symbolic links followed)
  char temporary[PATH_MAX];  // the new contents while they are written
  int fd = -1;
  DosWriter writer;
};

// Creates the temporary file for path. False, with error set to an errno
// value, when path cannot be a file: empty, a directory, in a missing
// directory, or when the temporary cannot be created.
bool output_create(OutputFile& file, const char* path, int& error);

// Flushes, syncs and closes the temporary, gives it the old file's
// permission bits and renames it over the target. On failure the temporary
// is removed, the old file is untouched, and error is set.
bool output_commit(OutputFile& file, int& error);

// Removes the temporary, if one is still open; the target is not touched.
void output_discard(OutputFile& file);

bool output_is_open(const OutputFile& file);

#endif
