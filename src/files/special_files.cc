#include "special_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "account.h"
#include "output_file.h"

namespace {

bool stop(OutputFile& file, int& error, int value) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  return fail(error, value);
}

// Connects the socket fd to address as account: the peer sees the
// connecting process's user and group IDs, not its file-system ones, so a
// child that is the account through and through (real, effective and
// saved IDs, groups) connects the socket it shares with this process, and
// ends at once with the outcome as its status. Root's own IDs are never
// the peer's.
bool connect_as(const Account& account, const sockaddr_un& address, int fd, int& error) {
  pid_t child = fork();
  if (child < 0) return fail(error, errno);
  if (child == 0) {
    // No handler of this process (which removes its temporaries) runs here.
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, nullptr);
    if (setgroups(static_cast<size_t>(account.group_count), account.groups) != 0 ||
        setresgid(account.gid, account.gid, account.gid) != 0 ||
        setresuid(account.uid, account.uid, account.uid) != 0 ||
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      _exit(errno > 0 && errno < 256 ? errno : EIO);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fail(error, errno);
  }
  if (!WIFEXITED(status)) return fail(error, EIO);
  return WEXITSTATUS(status) == 0 || fail(error, WEXITSTATUS(status));
}

}  // namespace

bool open_stream(OutputFile& file, int& error) {
  if (S_ISSOCK(file.where.st.st_mode)) {
    // Reached through the socket the walk found (its O_PATH descriptor),
    // never by its path again: whatever the name names by now is not
    // connected to.
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d", file.old_fd);
    file.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (file.fd < 0) return fail(error, errno);
    Account account;
    if (lent_account(account)) {
      if (!connect_as(account, address, file.fd, error)) return stop(file, error, error);
      return true;
    }
    if (connect(file.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return stop(file, error, errno);
    }
    return true;
  }
  file.fd = openat(file.where.dir_fd, file.where.name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (file.fd < 0) return fail(error, errno);
  if (!is_walked_file(file.where, file.fd)) return stop(file, error, kErrorFileReplaced);
  return true;
}

long long stream_deadline(int milliseconds) {
  return monotonic_nanoseconds() + static_cast<long long>(milliseconds) * 1'000'000;
}
