// Running the built programs under strace: listing the system calls a run
// makes, and failing or interrupting it at one of them (strace's fault
// injection). Tests that need it skip when strace cannot trace here.
#ifndef QRVN_TESTS_STRACE_SUPPORT_H
#define QRVN_TESTS_STRACE_SUPPORT_H

#include <cstdlib>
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
