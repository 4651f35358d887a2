// The start-up of qvdb against qrvn's, each a fork and exec of
// `--version`, in turn in one program so that the load of a shared machine
// weighs on both alike: ratio is qvdb's summed wall time over qrvn's. A
// command that draws no picture costs what `--version` does until it reads
// its first file.
#include <benchmark/benchmark.h>

#include "process.h"

namespace {

// Runs program --version; true when it ends with status 0.
bool run_version(const char* program) { return bench::spawn({program, "--version"}) == 0; }

void BM_QvdbStartOverQrvn(benchmark::State& state) {
  bench::SideBySide times;
  for (auto _ : state) {
    if (!times.run([] { return run_version(QVDB_BINARY); },
                   [] { return run_version(QRVN_BINARY); })) {
      state.SkipWithError("a program failed");
      break;
    }
  }
  state.counters["ratio"] = times.ratio();
}
BENCHMARK(BM_QvdbStartOverQrvn)->UseRealTime();

}  // namespace
