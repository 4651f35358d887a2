// Running the built programs under strace: listing the system calls a run
// makes, and failing or interrupting it at one of them (strace's fault
// injection). Tests that need it skip when strace cannot trace here.
#ifndef QRVN_TESTS_STRACE_SUPPORT_H
#define QRVN_TESTS_STRACE_SUPPORT_H

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace strace {

constexpr const char* kStrace = "/usr/bin/strace";
constexpr const char* kMissing = "strace cannot trace here (install package strace; tracing must be allowed)";
// LeakSanitizer cannot work under a tracer: a sanitizer build's traced runs
// check no leaks (the same runs untraced do).
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

inline bool available() {
  static int usable = -1;
  if (usable < 0) usable = std::system("/usr/bin/strace -qq -o /dev/null /bin/true >/dev/null 2>&1") == 0;
  return usable == 1;
}

struct Call {
  std::string name;  // the system call
  int ordinal;       // 1 for its first call in the run, 2 for the second...
  std::string line;  // as strace printed it, a path beside each descriptor
};

// The calls of the system calls named in calls ("openat,write") that a run
// of program makes, in order.
inline std::vector<Call> trace(const std::string& program, const std::string& dir,
                               const std::vector<std::string>& args, const std::string& calls) {
  std::string log = dir + "/../.qrvn-strace-" + std::to_string(getpid());
  std::vector<std::string> all = {"-f", "-qq", "-y", "-E", kNoLeakCheck, "-o", log, "-e", "trace=" + calls,
                                   "-e", "signal=none", program};
  all.insert(all.end(), args.begin(), args.end());
  e2e::run_program(kStrace, dir, all);
  std::istringstream in(e2e::read_file(log));
  unlink(log.c_str());
  std::vector<Call> result;
  std::map<std::string, int> counts;
  std::string line;
  while (std::getline(in, line)) {
    // The process ID, then blanks that pad it to a width.
    size_t start = line.find_first_not_of("0123456789");
    start = start == std::string::npos ? start : line.find_first_not_of(' ', start);
    if (start == std::string::npos) continue;
    line = line.substr(start);
    size_t paren = line.find('(');
    if (paren == std::string::npos || line[0] == '+' || line[0] == '-') continue;
    std::string name = line.substr(0, paren);
    result.push_back({name, ++counts[name], line});
  }
  return result;
}

// Runs program under strace with one injection ("write:error=EIO:when=3",
// "fsync:signal=SIGKILL:when=2"); options as for e2e::run_program.
inline e2e::RunResult run_injected(const std::string& program, const std::string& dir,
                                   const std::vector<std::string>& args, const std::string& inject,
                                   const e2e::RunOptions& options = {}) {
  std::string name = inject.substr(0, inject.find(':'));
  std::vector<std::string> all = {"-f", "-qq", "-E", kNoLeakCheck, "-o", "/dev/null", "-e", "trace=" + name,
                                  "-e", "inject=" + inject, program};
  all.insert(all.end(), args.begin(), args.end());
  return e2e::run_program(kStrace, dir, all, options);
}

// Starts program under strace, each of its calls named in calls written to
// log as it returns; the run is finished with e2e::finish_program.
inline e2e::Started start_traced(const std::string& program, const std::string& dir,
                                 const std::vector<std::string>& args, const std::string& calls,
                                 const std::string& log) {
  std::vector<std::string> all = {"-f", "-qq",         "-E",   kNoLeakCheck,
                                  "-o", log,           "-e",   "trace=" + calls,
                                  "-e", "signal=none", program};
  all.insert(all.end(), args.begin(), args.end());
  return e2e::start_program(kStrace, dir, all);
}

// How many times text stands in s.
inline int occurrences(const std::string& s, const std::string& text) {
  int n = 0;
  for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + text.size())) ++n;
  return n;
}

// Waits until the log of a traced run holds text `times` times, woken by
// each write to it. False when a minute passes first: the run never made
// those calls.
inline bool wait_for_traced(const std::string& log, const std::string& text, int times) {
  constexpr long kDeadlineMilliseconds = 60000;
  int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  // strace opens the log only once it runs: the directory tells of its
  // creation, the file of each write.
  std::string parent = log.substr(0, log.rfind('/'));
  inotify_add_watch(watch, parent.c_str(), IN_CREATE);
  bool watching_file = false;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  bool found = false;
  for (;;) {
    if (!watching_file) watching_file = inotify_add_watch(watch, log.c_str(), IN_MODIFY) >= 0;
    if (occurrences(e2e::read_file(log), text) >= times) {
      found = true;
      break;
    }
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= kDeadlineMilliseconds) break;
    pollfd ready = {watch, POLLIN, 0};
    poll(&ready, 1, static_cast<int>(kDeadlineMilliseconds - waited));
    char events[4096];
    while (read(watch, events, sizeof events) > 0) {
    }
  }
  close(watch);
  return found;
}

// The process a run of strace started traces (its first child), or -1.
inline pid_t traced_child(pid_t strace_pid) {
  std::string id = std::to_string(strace_pid);
  std::istringstream children(e2e::read_file("/proc/" + id + "/task/" + id + "/children"));
  long child = -1;
  return children >> child ? static_cast<pid_t>(child) : -1;
}

// True when a traced call works on a file in dir (or is a write to
// standard output): not the loader's or the runtime's own files.
inline bool on_run_files(const Call& call, const std::string& dir) {
  const std::string& line = call.line;
  if (call.name == "openat") {
    size_t quote = line.find('"');
    return quote != std::string::npos && line.compare(quote + 1, 1, "/") != 0;
  }
  if (line.compare(call.name.size() + 1, 2, "1<") == 0) return call.name == "write";
  size_t open = line.find('<');
  return open != std::string::npos && line.compare(open + 1, dir.size(), dir) == 0;
}

}  // namespace strace

#endif
