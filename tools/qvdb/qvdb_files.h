// Whole-file reads and replace-on-complete writes for qvdb.
#ifndef QVDB_FILES_H
#define QVDB_FILES_H

#include <cstddef>
#include <string>

// The most qvdb reads of one file. A database is read at offsets below
// 0.6 MB and the example database is 0.5 MB, so this leaves room for any
// database, source or bulletin while keeping what a wrong file name (a
// disk image, /dev/zero) costs in memory and time small.
constexpr size_t kMaxInputBytes = 16u << 20;

// Reads the whole file. False, with error set to an errno value, when it
// cannot be read; EFBIG when it holds more than kMaxInputBytes, which a
// regular file's size tells before anything is read.
bool qvdb_read_file(const char* path, std::string& bytes, int& error);

// "qvdb: cannot read PATH: ..." on standard error, for an error of
// qvdb_read_file.
void qvdb_report_read_error(const char* path, int error);

// True when output names the file that input names (the same device and
// inode, symbolic links followed, so a hard link counts too), after saying
// so on standard error: replacing it would destroy the input. False when
// they differ or output does not exist yet. Every command that writes to
// an -o path calls it before writing.
bool qvdb_refuse_same_file(const char* input, const char* output);

// What a command does last with its output: writes bytes unchanged to a
// temporary file beside path and renames it over path once it is complete,
// as qrvn replaces its bulletins: a failed write leaves the old file whole,
// a replaced file keeps its mode, and a symbolic link is followed. The lock
// of the directory written, which qrvn takes too, is held meanwhile, so
// that qvdb commands writing there at once, or beside a nightly run, take
// turns. False after "qvdb: cannot write PATH: ..." on standard error, the
// file layer's own reasons in words.
bool qvdb_write_output(const char* path, const std::string& bytes);

// The same for a file every other file beside it is served with (a web
// page, a board's display file), made of the file source: the lock is the
// one of source's directory (write_whole_file_served), so no lock file is
// left where a web server would publish it.
bool qvdb_write_served_output(const char* path, const std::string& bytes, const char* source);

// What a command does first with its input: refuses an output that is the
// input (when output is not null), then reads the input whole. False after
// saying why on standard error.
bool qvdb_read_input(const char* input, const char* output, std::string& bytes);

#endif
