// The temporary that holds a file's new contents until the commit: created
// beside its target under a random name, private (0600) until the commit
// gives it its final mode. Where the directory does not let the caller
// create one but the file lets them write it, the new contents wait in an
// unnamed file in memory instead, for an in-place rewrite.
#ifndef QRVN_TEMPORARIES_H
#define QRVN_TEMPORARIES_H

struct OutputFile;
struct ResolvedPath;

// Creates file's temporary beside file.where (or the memory file): true
// with file.fd open and the file registered for the signal handler; false
// with error set.
bool create_temporary(OutputFile& file, int& error);

// Removes the temporaries of where's target that killed runs left.
void remove_stale_temporaries(const ResolvedPath& where);

// Closes file's temporary and removes it; the target is not touched.
void close_and_remove(OutputFile& file);

#endif
