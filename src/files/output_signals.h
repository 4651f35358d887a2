// The signals a run of the file layer handles. SIGXFSZ and SIGPIPE are
// ignored, so a write past the file-size limit or into a pipe no one reads
// fails and is reported. SIGINT, SIGTERM and SIGHUP
// remove the temporaries still open, then end the process by the signal;
// an in-place rewrite holds them off until it is done. The handler finds
// the open files in a registry: an entry is set before its temporary is
// created and cleared once it is renamed or removed.
#ifndef QRVN_OUTPUT_SIGNALS_H
#define QRVN_OUTPUT_SIGNALS_H

#include <csignal>

struct OutputFile;

// False when the registry is full (more outputs open at once than a
// program of this project has).
bool register_output(OutputFile& file);
void unregister_output(OutputFile& file);
// True when name is the temporary of an output this process has open.
bool is_open_temporary(const char* name);

// Keeps SIGINT, SIGTERM and SIGHUP from cutting an in-place rewrite short.
struct SignalBlock {
  sigset_t old;
  SignalBlock();
  ~SignalBlock();
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;
};

#endif
