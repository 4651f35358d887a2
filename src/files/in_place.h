// Writing new contents over the old file itself, for a file a rename
// cannot replace without losing something (its owner, its other hard
// links) or whose directory the caller may not write.
//
// What it promises: the target is the file the walk found, opened without
// following a link and without waiting (a FIFO put in its place is
// refused, not waited on). Room for the new contents is reserved before
// the first byte is written, and they go in one write; when a write fails
// (a full disk, a file-size limit, an I/O error) the old contents are
// written back. Only the old bytes the new contents cover are kept in
// memory for that (the rest is never written), so an old file of any size
// costs no more memory than the new contents. SIGINT, SIGTERM and SIGHUP wait until it is
// done. What it cannot promise: a power cut or SIGKILL in the middle of
// the write can leave the file part new, part old, since no rename makes
// the change a single step.
#ifndef QRVN_IN_PLACE_H
#define QRVN_IN_PLACE_H

struct OutputFile;

// Writes the whole contents of file's temporary over its target. On
// failure, with error set, the target holds its old contents.
bool rewrite_in_place(OutputFile& file, int& error);

#endif
