// Running a program with a terminal (a pseudo-terminal in raw mode, so the
// bytes arrive as written) as its standard output and standard error, and
// reading what the terminal shows.
#ifndef QRVN_TESTS_PTY_SUPPORT_H
#define QRVN_TESTS_PTY_SUPPORT_H

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace pty {

struct Terminal {
  pid_t pid = -1;
  int master = -1;
  std::string shown;  // everything read from the terminal so far
};

constexpr const char* kMissing = "no pseudo-terminal can be opened here (/dev/ptmx)";

inline bool available() {
  int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Starts program in dir with args (argv[0] is the program itself) and no
// standard input.
inline Terminal start(const std::string& program, const std::string& dir,
                      const std::vector<std::string>& args) {
  Terminal t;
  t.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0) abort();
  std::string slave_name = ptsname(t.master);
  t.pid = fork();
  if (t.pid == 0) {
    setsid();
    int slave = open(slave_name.c_str(), O_RDWR);
    int in = open("/dev/null", O_RDONLY);
    if (slave < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(127);
    ioctl(slave, TIOCSCTTY, 0);
    struct termios raw;
    if (tcgetattr(slave, &raw) == 0) {
      cfmakeraw(&raw);
      tcsetattr(slave, TCSANOW, &raw);
    }
    dup2(in, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    e2e::exec_program(program, args);
  }
  return t;
}

// Reads what the terminal shows until it holds text (true), the program
// has closed the terminal, or timeout_ms have passed (false).
inline bool read_until(Terminal& t, const std::string& text, int timeout_ms) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (text.empty() || t.shown.find(text) == std::string::npos) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long left =
        timeout_ms - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
    if (left <= 0) return false;
    pollfd p = {t.master, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(t.master, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO: every copy of the terminal is closed
    t.shown.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Reads what the program has shown so far, without waiting for more.
inline void read_shown(Terminal& t) {
  pollfd p = {t.master, POLLIN, 0};
  char buffer[4096];
  ssize_t n;
  while (poll(&p, 1, 0) > 0 && (n = read(t.master, buffer, sizeof buffer)) > 0) {
    t.shown.append(buffer, static_cast<size_t>(n));
  }
}

// Reads the rest of what the program shows and waits for it: its exit
// status, or -1 when it did not exit.
inline int finish(Terminal& t) {
  read_until(t, "", 30000);
  int wstatus = 0;
  int status = -1;
  if (waitpid(t.pid, &wstatus, 0) == t.pid && WIFEXITED(wstatus)) status = WEXITSTATUS(wstatus);
  close(t.master);
  return status;
}

}  // namespace pty

#endif
