// The locator's throughput against a plain buffered read of the same
// bytes, all from the example DATABASE.QV in the page cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "numbering.h"

namespace {

const std::string& database_path() {
  static const std::string path = bench::example_path("DATABASE.QV");
  return path;
}

int open_database(benchmark::State& state) {
  int fd = open(database_path().c_str(), O_RDONLY);
  if (fd < 0) state.SkipWithError("cannot open the example database");
  return fd;
}

// read(2) in chunks of the stream's buffer size, every byte looked at once.
void BM_PlainRead(benchmark::State& state) {
  static unsigned char buffer[kStreamBufferSize];
  size_t total = 0;
  for (auto _ : state) {
    int fd = open_database(state);
    unsigned sum = 0;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) sum += buffer[i];
      total += static_cast<size_t>(n);
    }
    benchmark::DoNotOptimize(sum);
    close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_PlainRead);

// The C library's buffered stream, one character at a time, without its
// lock: the plain form of what the locator does, reading one character at
// a time through a buffer.
void BM_PlainGetc(benchmark::State& state) {
  size_t total = 0;
  for (auto _ : state) {
    FILE* f = fopen(database_path().c_str(), "rb");
    if (f == nullptr) {
      state.SkipWithError("cannot open the example database");
      break;
    }
    unsigned sum = 0;
    for (int c; (c = getc_unlocked(f)) != EOF; ++total) sum += static_cast<unsigned>(c);
    benchmark::DoNotOptimize(sum);
    fclose(f);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_PlainGetc);

// What the locator reads for each part of the example: from the
// part's seek-band offset to the end of its end marker's test (raw bytes,
// CRs included).
struct PartRange {
  int16_t number;
  off_t from;
  off_t to;
};

const std::vector<PartRange>& part_ranges() {
  static std::vector<PartRange> ranges;
  if (!ranges.empty()) return ranges;
  static DosReader in;
  static TextBuffer text;
  for (int16_t n = kFirstPart; n <= kLastPart; ++n) {
    int fd = open(database_path().c_str(), O_RDONLY);
    dos_reader_open_fd(in, fd);
    text.p = 0;
    TextSinks sinks{&text, true, nullptr};
    if (!find_part_start(in, n) || !copy_part_text(in, n, sinks)) {
      fprintf(stderr, "part %d not in the example database\n", n);
      exit(1);
    }
    off_t to = lseek(fd, 0, SEEK_CUR) - static_cast<off_t>(in.len - in.pos);
    ranges.push_back({n, seek_band_offset(n), to});
    close(fd);
  }
  return ranges;
}

int64_t range_bytes() {
  int64_t total = 0;
  for (const PartRange& r : part_ranges()) total += r.to - r.from;
  return total;
}

// Every part in turn, as runs find them: seek, search, copy into the text
// buffer and an ASCII bulletin on /dev/null.
void BM_LocatorEveryPart(benchmark::State& state) {
  static DosReader in;
  static DosWriter ascii;
  static TextBuffer text;
  int null_fd = open("/dev/null", O_WRONLY);
  int64_t bytes = range_bytes();
  for (auto _ : state) {
    for (const PartRange& r : part_ranges()) {
      int fd = open_database(state);
      dos_reader_open_fd(in, fd);
      dos_writer_open_fd(ascii, null_fd);
      text.p = 0;
      TextSinks sinks{&text, true, &ascii};
      bool copied = find_part_start(in, r.number) && copy_part_text(in, r.number, sinks);
      dos_flush(ascii);
      benchmark::DoNotOptimize(copied);
      close(fd);
    }
  }
  close(null_fd);
  state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_LocatorEveryPart);

// The same byte ranges read plainly: read(2) in chunks of the stream's
// buffer size from the same offsets, every byte looked at once.
void BM_PlainReadEveryPart(benchmark::State& state) {
  static unsigned char buffer[kStreamBufferSize];
  int64_t bytes = range_bytes();
  for (auto _ : state) {
    unsigned sum = 0;
    for (const PartRange& r : part_ranges()) {
      int fd = open_database(state);
      lseek(fd, r.from, SEEK_SET);
      for (off_t left = r.to - r.from; left > 0;) {
        size_t want = left < static_cast<off_t>(sizeof buffer) ? static_cast<size_t>(left) : sizeof buffer;
        ssize_t n = read(fd, buffer, want);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) sum += buffer[i];
        left -= n;
      }
      close(fd);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(BM_PlainReadEveryPart);

// The copy loop over the whole file into both sinks: a database whose part
// 1 is the whole example with its digits 2 taken out, copied into the text
// buffer and into an ASCII bulletin on /dev/null.
void BM_LocatorCopy(benchmark::State& state) {
  std::string body = bench::read_file(database_path());
  for (char& c : body) {
    if (c == '2') c = '.';
  }
  std::string database = "1 1";
  database.append(body).append("2");
  char path[] = "/tmp/qrvn-bench-XXXXXX";
  int tmp = mkstemp(path);
  if (tmp < 0 || write(tmp, database.data(), database.size()) != static_cast<ssize_t>(database.size())) {
    state.SkipWithError("cannot write the copy database");
    return;
  }
  close(tmp);
  static DosReader in;
  static DosWriter ascii;
  static TextBuffer text;
  int null_fd = open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    int fd = open(path, O_RDONLY);
    dos_reader_open_fd(in, fd);
    dos_writer_open_fd(ascii, null_fd);
    text.p = 0;
    TextSinks sinks{&text, true, &ascii};
    bool copied = find_part_start(in, 1) && copy_part_text(in, 1, sinks);
    dos_flush(ascii);
    if (!copied) state.SkipWithError("the copy database did not copy");
    close(fd);
  }
  close(null_fd);
  unlink(path);
  state.SetBytesProcessed(static_cast<int64_t>(database.size() * state.iterations()));
}
BENCHMARK(BM_LocatorCopy);

}  // namespace
