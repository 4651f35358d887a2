#include "output_signals.h"

#include <cstring>
#include <unistd.h>

#include "output_file.h"

namespace {

// Output files open at once: qrvn has at most three (QRVN.CFG and the two
// bulletins).
constexpr int kMaxOpenOutputs = 8;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

OutputFile* volatile g_open_outputs[kMaxOpenOutputs];
bool g_prepared = false;

void remove_open_temporaries() {
  for (OutputFile* volatile& slot : g_open_outputs) {
    OutputFile* file = slot;
    if (file != nullptr && file->temporary_name[0] != '\0') {
      unlinkat(file->where.dir_fd, file->temporary_name, 0);
    }
  }
}

void on_cleanup_signal(int sig) {
  remove_open_temporaries();
  // Ending by the signal itself tells the caller what happened (a shell
  // shows status 128 + the signal's number).
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

bool register_output(OutputFile& file) {
  for (OutputFile* volatile& slot : g_open_outputs) {
    if (slot == nullptr) {
      slot = &file;
      return true;
    }
  }
  return false;
}

void unregister_output(OutputFile& file) {
  for (OutputFile* volatile& slot : g_open_outputs) {
    if (slot == &file) slot = nullptr;
  }
}

bool is_open_temporary(const char* name) {
  for (OutputFile* volatile& slot : g_open_outputs) {
    OutputFile* file = slot;
    if (file != nullptr && strcmp(file->temporary_name, name) == 0) return true;
  }
  return false;
}

SignalBlock::SignalBlock() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCleanupSignals) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &old);
}

SignalBlock::~SignalBlock() { sigprocmask(SIG_SETMASK, &old, nullptr); }

void output_prepare_process() {
  if (g_prepared) return;
  g_prepared = true;
  signal(SIGXFSZ, SIG_IGN);
  // A FIFO or socket whose reader has gone fails the write with EPIPE,
  // reported as that file's write failure, instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = on_cleanup_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : kCleanupSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kCleanupSignals) {
    struct sigaction old;
    // A signal ignored on purpose (nohup, say) stays ignored.
    if (sigaction(sig, &action, &old) == 0 && old.sa_handler == SIG_IGN) sigaction(sig, &old, nullptr);
  }
}
