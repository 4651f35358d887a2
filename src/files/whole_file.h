// A file written whole from memory, for the tools that have their output in
// hand before they write it (qvdb's databases, sources, pages and pictures,
// make_example's files): the lock of the file's directory is held, the
// lock file itself is refused, and the file is replaced as every output is,
// only once its new contents are complete. A device, FIFO or socket is
// written as a stream, without a lock.
#ifndef QRVN_WHOLE_FILE_H
#define QRVN_WHOLE_FILE_H

#include <cstddef>

// Writes size bytes at data, unchanged, as the file at path. False with
// error set (an errno value or one of the file layer's own codes) when it
// could not be; the old file is then as it was.
bool write_whole_file(const char* path, const void* data, size_t size, int& error);

// The same for a file in a directory whose every file is served to callers
// or a web server, where a lock file would be published too: the lock
// taken is that of the directory holding source (the file the output is
// made of, a bulletin in the board's own directory), which excludes the
// runs that make the source and every other writer from it; the served
// directory gets no lock file. No other account can hold that lock, as it
// could a lock on a served directory itself.
bool write_whole_file_served(const char* path, const void* data, size_t size, const char* source,
                             int& error);

#endif
