#include "qvdb_files.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_errors.h"
#include "safe_path.h"
#include "whole_file.h"

namespace {

// Reads into bytes until the end of the file or until one byte more than
// kMaxInputBytes is held, for files whose size fstat does not tell (pipes,
// devices) or that grow while they are read.
bool read_bounded(int fd, std::string& bytes, int& error) {
  char buffer[65536];
  for (;;) {
    size_t room = kMaxInputBytes + 1 - bytes.size();
    ssize_t n = read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) return true;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxInputBytes) {
      error = EFBIG;
      return false;
    }
  }
}

// A file of megabytes read into fresh memory costs one page fault per 4 KB
// page, which takes longer than the read itself; the kernel may back the
// buffer with 2 MB pages instead when asked before it is touched. Only
// advice: where it is refused, the read goes on as before.
void prefer_huge_pages(std::string& bytes) {
  constexpr uintptr_t kHuge = 2u << 20;
  uintptr_t from = (reinterpret_cast<uintptr_t>(bytes.data()) + kHuge - 1) & ~(kHuge - 1);
  uintptr_t to = (reinterpret_cast<uintptr_t>(bytes.data()) + bytes.capacity()) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// What qvdb makes of a large file (the texts, a source, a database: a few
// times its size in strings of tens of KB) is fresh memory too, from the
// heap. Once such a file is read, the heap is grown at once by room for
// all of that, asked for 2 MB pages, and kept when strings are freed, so
// that the next ones reuse it. Only advice, as above.
void prefer_huge_pages_for_heap(size_t file_bytes) {
  constexpr size_t kLargeFile = 1u << 20;
  constexpr size_t kWorkingSetPerByte = 6;
  constexpr uintptr_t kHuge = 2u << 20;
  if (file_bytes < kLargeFile) return;
  size_t room = kWorkingSetPerByte * file_bytes;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min<size_t>(room, 32u << 20)));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(room));
  mallopt(M_TOP_PAD, static_cast<int>(room));
  // One allocation grows the heap by the pad; freed, it stays there
  // (volatile: an allocation freed unused may otherwise be left out).
  uintptr_t from = reinterpret_cast<uintptr_t>(sbrk(0));
  void* volatile grow = malloc(kHuge);
  free(grow);
  uintptr_t to = reinterpret_cast<uintptr_t>(sbrk(0)) & ~(kHuge - 1);
  from = (from + kHuge - 1) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

bool qvdb_read_file(const char* path, std::string& bytes, int& error) {
  bytes.clear();
  int fd = open_for_reading(path, error);
  if (fd < 0) return false;
  struct stat st;
  bool ok = true;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<unsigned long long>(st.st_size) > kMaxInputBytes) {
      error = EFBIG;
      ok = false;
    } else {
      bytes.reserve(static_cast<size_t>(st.st_size));
      prefer_huge_pages(bytes);
      prefer_huge_pages_for_heap(static_cast<size_t>(st.st_size));
    }
  }
  if (ok) ok = read_bounded(fd, bytes, error);
  close(fd);
  if (!ok) bytes.clear();
  return ok;
}

void qvdb_report_read_error(const char* path, int error) {
  if (error == EFBIG) {
    fprintf(stderr, "qvdb: cannot read %s: larger than %zu MB (%zu bytes), the most qvdb reads\n",
            path, kMaxInputBytes >> 20, kMaxInputBytes);
    return;
  }
  fprintf(stderr, "qvdb: cannot read %s: %s\n", path, file_error_text(error));
}

namespace {

// The file layer's own reasons in words.
void report_write_error(const char* path, int error) {
  fprintf(stderr, "qvdb: cannot write %s: %s\n", path, file_error_text(error));
}

}  // namespace

bool qvdb_write_output(const char* path, const std::string& bytes) {
  int error = 0;
  if (write_whole_file(path, bytes.data(), bytes.size(), error)) return true;
  report_write_error(path, error);
  return false;
}

bool qvdb_write_served_output(const char* path, const std::string& bytes, const char* source) {
  int error = 0;
  if (write_whole_file_served(path, bytes.data(), bytes.size(), source, error)) return true;
  report_write_error(path, error);
  return false;
}

bool qvdb_read_input(const char* input, const char* output, std::string& bytes) {
  if (output != nullptr && qvdb_refuse_same_file(input, output)) return false;
  int error = 0;
  if (qvdb_read_file(input, bytes, error)) return true;
  qvdb_report_read_error(input, error);
  return false;
}

bool qvdb_refuse_same_file(const char* input, const char* output) {
  struct stat in;
  struct stat out;
  if (stat(input, &in) != 0 || stat(output, &out) != 0) return false;
  if (in.st_dev != out.st_dev || in.st_ino != out.st_ino) return false;
  fprintf(stderr, "qvdb: the output %s is the input %s; nothing written\n", output, input);
  return true;
}
