// Whole-file reads and replace-on-complete writes for qvdb.
#ifndef QVDB_FILES_H
#define QVDB_FILES_H

#include <string>

// False, with error set to an errno value, when the file cannot be read.
bool qvdb_read_file(const char* path, std::string& bytes, int& error);

// Writes bytes to a temporary file beside path and renames it over path once
// it is complete, so a failed write leaves the old file whole. A new file
// gets mode 0644, a replaced one keeps its mode.
bool qvdb_replace_file(const char* path, const std::string& bytes, int& error);

#endif
