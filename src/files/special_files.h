// Character devices, FIFOs and sockets at an output path: written as a
// stream, never replaced. A block device is refused before it gets here.
#ifndef QRVN_SPECIAL_FILES_H
#define QRVN_SPECIAL_FILES_H

struct OutputFile;

// Opens the special file at file.where for writing: a device or FIFO
// without waiting for a reader (a FIFO with none fails with ENXIO), a
// socket by connecting to it. True with file.fd set; false with error set.
bool open_stream(OutputFile& file, int& error);

#endif
