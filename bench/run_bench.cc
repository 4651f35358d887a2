// Whole runs of the built qrvn against `cat DATABASE.QV > /dev/null` of the
// same file, each a fork and exec, side by side in one program: a typical
// run on the example database and the worst case, a part dense with names
// and capitals whose highlights fill the buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "numbering.h"
#include "process.h"

namespace {

// A directory holding the example configuration and a database.
struct RunDir {
  std::string path;
  explicit RunDir(const std::string& database) {
    char pattern[] = "/tmp/qrvn-bench-XXXXXX";
    path = mkdtemp(pattern);
    bench::write_file(path + "/QRVN.CFG", bench::read_file(bench::example_path("QRVN.CFG")));
    bench::write_file(path + "/DATABASE.QV", database);
  }
  ~RunDir() { bench::remove_tree(path); }
};

RunDir& example_dir() {
  static RunDir dir(bench::read_file(bench::example_path("DATABASE.QV")));
  return dir;
}

RunDir& dense_dir() {
  static RunDir dir(bench::dense_database());
  return dir;
}

// Wall time is the benchmark's time; child_cpu is the processor time the
// child itself used per run, which leaves out waiting for the disk.
void run_or_fail(benchmark::State& state, const std::string& dir,
                 const std::vector<std::string>& args) {
  double cpu_seconds = 0;
  for (auto _ : state) {
    if (bench::spawn(args, dir, &cpu_seconds) != 0) {
      state.SkipWithError("the program failed");
      break;
    }
  }
  state.counters["child_cpu"] =
      benchmark::Counter(cpu_seconds, benchmark::Counter::kAvgIterations);
}

void BM_CatDatabase(benchmark::State& state) {
  run_or_fail(state, example_dir().path, {"/bin/cat", "DATABASE.QV"});
}
BENCHMARK(BM_CatDatabase)->UseRealTime();

// A fixed part in each of three seek bands: the first, a middle and the
// last one, which reads furthest into the file.
void BM_RunTypical(benchmark::State& state) {
  std::string part = "n";
  part += std::to_string(state.range(0));
  run_or_fail(state, example_dir().path, {QRVN_BINARY, part});
}
BENCHMARK(BM_RunTypical)->Arg(7)->Arg(212)->Arg(kLastPart)->UseRealTime();

// A small C program making only the system calls a sound run of part 212
// needs: the lock, the reads (QRVN.CFG, and one 16 KB buffer of the
// database from the part's seek offset), and for each bulletin of the same
// size as qrvn's a write, fsync, rename and directory fsync.
void BM_SoundRunYardstick(benchmark::State& state) {
  run_or_fail(state, example_dir().path, {SOUND_RUN_BINARY, "222000", "16384", "1126", "864"});
}
BENCHMARK(BM_SoundRunYardstick)->UseRealTime();

// qrvn's runs beside the yardstick's: ratio is the wall time of qrvn's
// runs over the yardstick's.
void BM_RunOverYardstick(benchmark::State& state) {
  const std::string& dir = example_dir().path;
  bench::SideBySide times;
  for (auto _ : state) {
    bool ok = times.run(
        [&] {
          return bench::spawn({QRVN_BINARY, "n212"}, dir) == 0;
        },
        [&] {
          return bench::spawn({SOUND_RUN_BINARY, "222000", "16384", "1126", "864"}, dir) == 0;
        });
    if (!ok) {
      state.SkipWithError("a program failed");
      break;
    }
  }
  state.counters["ratio"] = times.ratio();
}
BENCHMARK(BM_RunOverYardstick)->UseRealTime();

void BM_RunWorstCase(benchmark::State& state) {
  run_or_fail(state, dense_dir().path, {QRVN_BINARY, "n1"});
}
BENCHMARK(BM_RunWorstCase)->UseRealTime();

}  // namespace
