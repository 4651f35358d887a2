// Whole-file reads and replace-on-complete writes for qvdb.
#ifndef QVDB_FILES_H
#define QVDB_FILES_H

#include <string>

// False, with error set to an errno value, when the file cannot be read.
bool qvdb_read_file(const char* path, std::string& bytes, int& error);

// Writes bytes unchanged to a temporary file beside path and renames it over
// path once it is complete, as qrvn replaces its bulletins: a failed write
// leaves the old file whole, a replaced file keeps its mode, and a symbolic
// link is followed.
bool qvdb_replace_file(const char* path, const std::string& bytes, int& error);

#endif
