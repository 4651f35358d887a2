#include "run_lock.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include "safe_path.h"

namespace {

volatile sig_atomic_t g_wait_over = 0;

void on_alarm(int) { g_wait_over = 1; }

// Waits in flock itself, so the lock is taken the moment it is free; a
// timer signal without SA_RESTART ends the wait.
bool wait_for_lock(int fd, int wait_milliseconds, int& error) {
  struct sigaction action = {};
  struct sigaction old_action;
  action.sa_handler = on_alarm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, &old_action);
  itimerval timer = {};
  itimerval old_timer;
  timer.it_value.tv_sec = wait_milliseconds / 1000;
  timer.it_value.tv_usec = (wait_milliseconds % 1000) * 1000;
  g_wait_over = 0;
  setitimer(ITIMER_REAL, &timer, &old_timer);
  bool locked = false;
  for (;;) {
    if (flock(fd, LOCK_EX) == 0) {
      locked = true;
      break;
    }
    error = errno;
    if (error != EINTR) break;
    if (g_wait_over) {
      error = kErrorLockTimeout;
      break;
    }
  }
  setitimer(ITIMER_REAL, &old_timer, nullptr);
  sigaction(SIGALRM, &old_action, nullptr);
  return locked;
}

}  // namespace

bool lock_directory(const char* path, int wait_milliseconds, int& fd, int& error) {
  fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  error = errno;
  if ((error == EWOULDBLOCK && wait_for_lock(fd, wait_milliseconds, error))) return true;
  close(fd);
  fd = -1;
  return false;
}
