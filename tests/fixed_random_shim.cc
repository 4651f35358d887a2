// Preloaded into a run (LD_PRELOAD) so that the bytes it draws are known
// beforehand: the first getrandom fills the buffer with 0x00, the next
// with 0x01, and so on.
#include <sys/types.h>

#include <cstring>

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
  static unsigned char next = 0;
  memset(buffer, next++, length);
  return static_cast<ssize_t>(length);
}
