// Preloaded into a run (LD_PRELOAD) to stand in for a file system that
// takes a write in pieces: every pwrite writes at most QRVN_PWRITE_MAX
// bytes (default 1000) and reports that count.
#include <cstdlib>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

ssize_t short_pwrite(int fd, const void* data, size_t size, off_t offset) {
  const char* max = getenv("QRVN_PWRITE_MAX");
  size_t most = max != nullptr ? strtoul(max, nullptr, 10) : 1000;
  if (size > most) size = most;
  return syscall(SYS_pwrite64, fd, data, size, offset);
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  return short_pwrite(fd, data, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  return short_pwrite(fd, data, size, offset);
}
