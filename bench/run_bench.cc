// Whole runs of the built qrvn against `cat DATABASE.QV > /dev/null` of the
// same file, each a fork and exec, side by side in one program: a typical
// run on the example database and the worst case, a part dense with names
// and capitals whose highlights fill the buffer.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "numbering.h"

namespace {

// Runs program in dir with its output on /dev/null; the exit status, or
// -1 when it did not exit. Adds the child's processor time (user and
// system) to cpu_seconds.
int spawn(const std::string& dir, const std::vector<std::string>& args, double& cpu_seconds) {
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (chdir(dir.c_str()) != 0 || null_fd < 0) _exit(127);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)) return -1;
  cpu_seconds += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return WEXITSTATUS(status);
}

// A directory holding the example configuration and a database.
struct RunDir {
  std::string path;
  explicit RunDir(const std::string& database) {
    char pattern[] = "/tmp/qrvn-bench-XXXXXX";
    path = mkdtemp(pattern);
    bench::write_file(path + "/QRVN.CFG", bench::read_file(bench::example_path("QRVN.CFG")));
    bench::write_file(path + "/DATABASE.QV", database);
  }
  ~RunDir() { std::system(("rm -rf '" + path + "'").c_str()); }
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
    if (spawn(dir, args, cpu_seconds) != 0) {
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

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The two in turn, so that the load of a shared machine, which moves the
// absolute times by tens of percent, weighs on both alike: ratio is the
// wall time of qrvn's runs over the yardstick's.
void BM_RunOverYardstick(benchmark::State& state) {
  double qrvn_seconds = 0, yardstick_seconds = 0, cpu_seconds = 0;
  for (auto _ : state) {
    double start = now_seconds();
    int qrvn = spawn(example_dir().path, {QRVN_BINARY, "n212"}, cpu_seconds);
    double middle = now_seconds();
    int yardstick = spawn(example_dir().path, {SOUND_RUN_BINARY, "222000", "16384", "1126", "864"}, cpu_seconds);
    double end = now_seconds();
    if (qrvn != 0 || yardstick != 0) {
      state.SkipWithError("a program failed");
      break;
    }
    qrvn_seconds += middle - start;
    yardstick_seconds += end - middle;
  }
  state.counters["ratio"] = qrvn_seconds / yardstick_seconds;
}
BENCHMARK(BM_RunOverYardstick)->UseRealTime();

void BM_RunWorstCase(benchmark::State& state) {
  run_or_fail(state, dense_dir().path, {QRVN_BINARY, "n1"});
}
BENCHMARK(BM_RunWorstCase)->UseRealTime();

}  // namespace
