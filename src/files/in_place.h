// Writing new contents over the old file itself, for a file a rename
// cannot replace without losing something (its owner, its other hard
// links) or whose directory the caller may not write.
#ifndef QRVN_IN_PLACE_H
#define QRVN_IN_PLACE_H

struct OutputFile;

// Writes the whole contents of file's temporary over its target.
bool rewrite_in_place(OutputFile& file, int& error);

#endif
