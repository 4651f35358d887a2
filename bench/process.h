// Running programs, and timing a command beside its yardstick, for the
// benchmarks that report a ratio rather than a time.
#ifndef QRVN_BENCH_PROCESS_H
#define QRVN_BENCH_PROCESS_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace bench {

inline double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs args[0] with its standard streams on /dev/null, in `dir` when it is
// not empty; the exit status, or -1 when it did not exit. Adds the child's
// processor time (user and system) to *cpu_seconds when it is given.
inline int spawn(const std::vector<std::string>& args, const std::string& dir = {},
                 double* cpu_seconds = nullptr) {
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0 || (!dir.empty() && chdir(dir.c_str()) != 0)) _exit(127);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  if (cpu_seconds != nullptr) {
    *cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  return WEXITSTATUS(status);
}

// Removes a directory the benchmark made, with everything in it.
inline void remove_tree(const std::string& path) { spawn({"/bin/rm", "-rf", path}); }

// A command and its yardstick run in turn, so that the load of a shared
// machine, which moves absolute times by tens of percent, weighs on both
// alike; ratio() is the command's summed wall time over the yardstick's.
struct SideBySide {
  double command_seconds = 0;
  double yardstick_seconds = 0;

  // Runs each once; false when either says it failed.
  template <typename Command, typename Yardstick>
  bool run(Command command, Yardstick yardstick) {
    double start = now_seconds();
    bool command_ok = command();
    double middle = now_seconds();
    bool yardstick_ok = yardstick();
    double end = now_seconds();
    command_seconds += middle - start;
    yardstick_seconds += end - middle;
    return command_ok && yardstick_ok;
  }

  double ratio() const { return command_seconds / yardstick_seconds; }
};

}  // namespace bench

#endif
