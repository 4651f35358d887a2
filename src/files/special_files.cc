#include "special_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "output_file.h"

bool open_stream(OutputFile& file, int& error) {
  if (S_ISSOCK(file.where.st.st_mode)) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (strlen(file.where.path) >= sizeof address.sun_path) return fail(error, ENAMETOOLONG);
    strcpy(address.sun_path, file.where.path);
    file.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (file.fd < 0) return fail(error, errno);
    if (connect(file.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      error = errno;
      close(file.fd);
      file.fd = -1;
      return false;
    }
    return true;
  }
  file.fd = openat(file.where.dir_fd, file.where.name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (file.fd < 0) return fail(error, errno);
  int flags = fcntl(file.fd, F_GETFL);
  if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
    close(file.fd);
    file.fd = -1;
    return false;
  }
  return true;
}
