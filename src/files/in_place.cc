#include "in_place.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output_file.h"
#include "output_signals.h"

namespace {

// Bytes mapped into memory, unmapped when it goes.
struct Mapping {
  void* data = MAP_FAILED;
  size_t size = 0;
  Mapping() = default;
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (data != MAP_FAILED) munmap(data, size);
  }
  const unsigned char* bytes() const { return static_cast<const unsigned char*>(data); }
};

// Moves `size` bytes between memory and the file's start, through short
// transfers and interrupts; a transfer that moves nothing is an I/O error.
template <typename Transfer>
bool transfer_at_start(size_t size, int& error, Transfer transfer) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = transfer(done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(error, n < 0 ? errno : EIO);
    done += static_cast<size_t>(n);
  }
  return true;
}

bool write_at_start(int fd, const unsigned char* data, size_t size, int& error) {
  return transfer_at_start(size, error, [&](size_t done, size_t left) {
    return pwrite(fd, data + done, left, static_cast<off_t>(done));
  });
}

bool read_at_start(int fd, unsigned char* data, size_t size, int& error) {
  return transfer_at_start(size, error, [&](size_t done, size_t left) {
    return pread(fd, data + done, left, static_cast<off_t>(done));
  });
}

// The new contents (the whole temporary), and what a failed write must put
// back: the old file's length and its bytes that the new contents cover.
// Nothing the new contents leave alone is copied, so the memory taken is
// bounded by the new contents, whatever the old file has grown to (a
// sparse file of many gigabytes with a second link, say).
struct OldContents {
  Mapping covered;  // the old file's first min(length, new size) bytes
  off_t length = 0;
};

bool map_images(int temporary, int target, Mapping& fresh, OldContents& old, int& error) {
  struct stat st;
  if (fstat(temporary, &st) != 0) return fail(error, errno);
  fresh.size = static_cast<size_t>(st.st_size);
  if (fresh.size > 0) {
    fresh.data = mmap(nullptr, fresh.size, PROT_READ, MAP_SHARED, temporary, 0);
    if (fresh.data == MAP_FAILED) return fail(error, errno);
  }
  if (fstat(target, &st) != 0) return fail(error, errno);
  old.length = st.st_size;
  Mapping& covered = old.covered;
  covered.size =
      static_cast<off_t>(fresh.size) < old.length ? fresh.size : static_cast<size_t>(old.length);
  if (covered.size == 0) return true;
  covered.data =
      mmap(nullptr, covered.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (covered.data == MAP_FAILED) return fail(error, errno);
  return read_at_start(target, static_cast<unsigned char*>(covered.data), covered.size, error);
}

bool overwrite(int target, const Mapping& fresh, const OldContents& old, int& error) {
  off_t fresh_length = static_cast<off_t>(fresh.size);
  // Reserved first, so a full disk or the file-size limit stops the
  // rewrite before the old contents are touched. A file system without
  // fallocate still gets the whole image in one write.
  if (fresh_length > old.length && fallocate(target, FALLOC_FL_KEEP_SIZE, 0, fresh_length) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    return fail(error, errno);
  }
  if (!write_at_start(target, fresh.bytes(), fresh.size, error) ||
      (fresh_length < old.length && ftruncate(target, fresh_length) != 0 && !fail(error, errno))) {
    // The old contents back, as they were: the bytes written over, and
    // the old length (a failed cut leaves the rest where it was).
    int ignored = 0;
    write_at_start(target, old.covered.bytes(), old.covered.size, ignored);
    if (ftruncate(target, old.length) == 0) fsync(target);
    return false;
  }
  if (fsync(target) != 0) return fail(error, errno);
  return true;
}

}  // namespace

bool rewrite_in_place(OutputFile& file, int& error) {
  int target = openat(file.where.dir_fd, file.where.name,
                      O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (target < 0) return fail(error, errno);
  bool ok = is_walked_file(file.where, target) || fail(error, kErrorFileReplaced);
  if (ok) {
    SignalBlock block;
    Mapping fresh;
    OldContents old;
    ok = map_images(file.fd, target, fresh, old, error) && overwrite(target, fresh, old, error);
  }
  if (close(target) != 0 && ok) ok = fail(error, errno);
  return ok;
}
