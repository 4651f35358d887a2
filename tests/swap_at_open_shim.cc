// Preloaded into a run (LD_PRELOAD) to stand in for another user's rename
// at the worst moment: the first open for writing of a file that is not
// created (a FIFO or device bulletin, opened by its name after the walk)
// first renames the file QRVN_SWAP_FROM over QRVN_SWAP_TO.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int swap_and_open(int dir, const char* path, int flags, mode_t mode) {
  static bool swapped = false;
  const char* from = getenv("QRVN_SWAP_FROM");
  const char* to = getenv("QRVN_SWAP_TO");
  if (!swapped && (flags & O_ACCMODE) == O_WRONLY && (flags & O_CREAT) == 0 && from != nullptr &&
      to != nullptr) {
    swapped = true;
    if (rename(from, to) != 0) _exit(98);
  }
  return static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
}

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return swap_and_open(dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  return swap_and_open(dir, path, flags, mode);
}
