// The start-up of qvdb against qrvn's, each a fork and exec of
// `--version`, in turn in one program so that the load of a shared machine
// weighs on both alike: ratio is qvdb's summed wall time over qrvn's. A
// command that draws no picture costs what `--version` does until it reads
// its first file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Runs program --version with its output on /dev/null; true when it ends
// with status 0.
bool run_version(const char* program) {
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(127);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    execl(program, program, "--version", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_QvdbStartOverQrvn(benchmark::State& state) {
  double qvdb_seconds = 0, qrvn_seconds = 0;
  for (auto _ : state) {
    double start = now_seconds();
    bool qvdb = run_version(QVDB_BINARY);
    double middle = now_seconds();
    bool qrvn = run_version(QRVN_BINARY);
    double end = now_seconds();
    if (!qvdb || !qrvn) {
      state.SkipWithError("a program failed");
      break;
    }
    qvdb_seconds += middle - start;
    qrvn_seconds += end - middle;
  }
  state.counters["ratio"] = qvdb_seconds / qrvn_seconds;
}
BENCHMARK(BM_QvdbStartOverQrvn)->UseRealTime();

}  // namespace
