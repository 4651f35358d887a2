// What a replacement keeps of the file it replaces: owner, group, mode and
// extended attributes (POSIX ACLs among them). A new file gets the mode a
// plain creation would give it.
#ifndef QRVN_FILE_ATTRIBUTES_H
#define QRVN_FILE_ATTRIBUTES_H

#include <sys/types.h>

struct OutputFile;
struct ResolvedPath;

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
