// Preloaded into a run (LD_PRELOAD) to stand in for another user's rename
// at the worst moment: the first socket() call first renames the file
// QRVN_SWAP_FROM over QRVN_SWAP_TO, so a name the run walked to names
// another socket by the time it connects.
#include <cstdio>
#include <cstdlib>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int socket(int domain, int type, int protocol) {
  static bool swapped = false;
  const char* from = getenv("QRVN_SWAP_FROM");
  const char* to = getenv("QRVN_SWAP_TO");
  if (!swapped && from != nullptr && to != nullptr) {
    swapped = true;
    if (rename(from, to) != 0) _exit(98);
  }
  return static_cast<int>(syscall(SYS_socket, domain, type, protocol));
}
