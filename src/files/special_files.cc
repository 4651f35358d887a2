#include "special_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "output_file.h"

namespace {

bool stop(OutputFile& file, int& error, int value) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  return fail(error, value);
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
