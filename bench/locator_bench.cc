// The locator's throughput against a plain buffered read of the same
// bytes, all from the example DATABASE.QV in the page cache.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "bench_support.h"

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

// The search over the whole file: a part number below 50 starts at byte 0,
// and "-1" stands nowhere in the example, so every byte is read and every
// "-" tested as a candidate.
void BM_LocatorSearch(benchmark::State& state) {
  static DosReader in;
  size_t size = bench::read_file(database_path()).size();
  for (auto _ : state) {
    int fd = open_database(state);
    dos_reader_open_fd(in, fd);
    bool found = find_part_start(in, -1);
    benchmark::DoNotOptimize(found);
    close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(size * state.iterations()));
}
BENCHMARK(BM_LocatorSearch);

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
