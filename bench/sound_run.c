/* The system calls a sound nightly run needs and nothing else, as the
 * yardstick for qrvn's cost: lock the directory (flock on the private lock
 * file kept in it), read QRVN.CFG, seek in
 * DATABASE.QV and read the part's bytes, then for each bulletin write a
 * temporary, fsync it, rename it into place and fsync the directory.
 *
 *   sound_run OFFSET READ_BYTES ANSI_BYTES ASCII_BYTES
 *
 * runs in the current directory (the example's QRVN.CFG and DATABASE.QV)
 * and writes QRVN.ANS and QRVN.ASC. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

static char buffer[16384];

static int replace(int dir, const char* name, const char* temporary, long size) {
  int fd = openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (write(fd, buffer, (size_t)size) != size || fchmod(fd, 0644) != 0 || fsync(fd) != 0) return -1;
  if (close(fd) != 0 || renameat(dir, temporary, dir, name) != 0) return -1;
  return fsync(dir);
}

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  long offset = atol(argv[1]), to_read = atol(argv[2]), ansi = atol(argv[3]), ascii = atol(argv[4]);
  if (ansi > (long)sizeof buffer || ascii > (long)sizeof buffer) return 2;
  int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 1;
  int lock = openat(dir, ".qrvn.lock", O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) return 1;
  int fd = open("QRVN.CFG", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);
  fd = open("DATABASE.QV", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || lseek(fd, offset, SEEK_SET) != offset) return 1;
  for (long done = 0; done < to_read;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return 1;
    done += n;
  }
  close(fd);
  if (replace(dir, "QRVN.ASC", ".QRVN.ASC.tmp", ascii) != 0) return 1;
  if (replace(dir, "QRVN.ANS", ".QRVN.ANS.tmp", ansi) != 0) return 1;
  fputs("\nQuorvanth Bulletin Maker\n", stdout);
  return 0;
}
