// qvdb check, extract and build's proof against their yardsticks, each
// pair run in turn in one process on the same file in the page cache, so
// that a shared machine's load weighs on both alike. Each benchmark reports
// `ratio`, the command's time over its yardstick's, for databases of 0.5
// to 16 MiB (the argument, in KiB).
//
// - check: reading the database and surveying every part, against one
//   read of it (read(2) in 128 KiB chunks, as cat does);
// - extract: the survey with the texts kept, the source written and built
//   again to name what build would say, against a copy of the file
//   (`cat DATABASE.QV > SOURCE`);
// - build: reading the source, laying out the database and proving every
//   part, against a copy of the source;
// - extract of a database of CRs whose texts all run to its end (refused),
//   against a copy of it;
// - build --arrange --rest of 1 to 8 Mi empty texts, against a copy of the
//   source.
// These are the commands' own work, start-up measured apart (startup_bench).
// BM_CheckCommandOverCat runs the whole `qvdb check` and `cat` of the same
// file, each a fork and exec, start-ups included.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "database_arrange.h"
#include "database_builder.h"
#include "database_layout.h"
#include "database_source.h"
#include "process.h"
#include "qvdb_files.h"
#include "qvdb_survey.h"

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/qvdb-bench-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { bench::remove_tree(path); }
};

TempDir& temp_dir() {
  static TempDir dir;
  return dir;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

// What cat does: read(2) in 128 KiB chunks into one buffer, written to
// `out` when it is not -1.
size_t copy_file(const std::string& path, int out) {
  static char buffer[128 << 10];
  int fd = open(path.c_str(), O_RDONLY);
  size_t total = 0;
  for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;) {
    total += static_cast<size_t>(n);
    if (out >= 0 && write(out, buffer, static_cast<size_t>(n)) != n) abort();
  }
  if (fd >= 0) close(fd);
  return total;
}

// `cat from > to`.
void copy_to(const std::string& from, const std::string& to) {
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  copy_file(from, out);
  if (out >= 0) close(out);
}

// The texts of a sound collection of about `bytes` in all: prose with no
// digit, parts 33 and 34 half the others (qrvn shows 34 inside 33).
std::vector<std::string> sound_texts(size_t bytes) {
  const std::string line = "The keepers walked the long harbour wall at night, lamps in hand.\n";
  // Laid out, each LF gains a CR: about 1.5% more.
  size_t each = bytes / (kLastPart + 1) * 98 / 100;
  std::vector<std::string> texts;
  for (int n = 1; n <= kLastPart; ++n) {
    size_t size = n == 33 || n == 34 ? each / 2 : each;
    std::string text = "\n";
    while (text.size() + line.size() <= size) text += line;
    texts.push_back(text);
  }
  return texts;
}

// Every part found after its band's offset, its text running to the end of
// the file because its end marker stands before it, the rest of the file
// `filler`.
std::string every_text_to_the_end(size_t bytes, char filler) {
  std::string database(520000, 'x');
  for (int n = kLastPart; n >= 1; --n) database += std::to_string(n) + "\r\n";
  database.resize(bytes, filler);
  return database;
}

struct Files {
  std::string database;  // path of the database
  std::string source;    // path of its source
};

// The files of one size, written once.
const Files& files(const std::string& kind, size_t kib) {
  static std::vector<std::pair<std::string, Files>> made;
  std::string key = kind + std::to_string(kib);
  for (const auto& entry : made) {
    if (entry.first == key) return entry.second;
  }
  // A sound database of exactly 16 MiB would pass the read limit with the
  // padding and markers; keep it under.
  size_t bytes = kib << 10;
  if (bytes >= kMaxInputBytes) bytes = kMaxInputBytes - (64 << 10);
  Files f{temp_dir().path + "/" + key + ".qv", temp_dir().path + "/" + key + ".txt"};
  if (kind == "sound") {
    std::vector<std::string> texts = sound_texts(bytes);
    BuildProblems none;
    write_bytes(f.database, lay_out(texts).bytes);
    write_bytes(f.source, format_database_source(texts, false, none));
  } else if (kind == "empty-texts") {
    // The argument counts the texts, in Mi: "%" lines alone, then the one
    // text there is to build.
    std::string source;
    for (size_t n = 0; n < kib << 20; ++n) source += "%\n";
    write_bytes(f.source, source + "the one text\n");
  } else {
    write_bytes(f.database, every_text_to_the_end(bytes, kind == "crs-to-the-end" ? '\r' : 'a'));
  }
  made.push_back({key, f});
  return made.back().second;
}

// What qvdb check does with a database: read it, survey it, format the
// lines it prints. The number of problem lines.
size_t check(const std::string& path) {
  Survey survey;
  int error = 0;
  if (!qvdb_read_file(path.c_str(), survey.bytes, error)) abort();
  survey_database(survey, false);
  std::string out;
  for (const PartFault& problem : survey.problems) out += problem.line + "\n";
  benchmark::DoNotOptimize(out.data());
  return survey.problems.size();
}

// What qvdb extract does: the survey with the texts kept, the source
// formatted, read back and built to name what build would say, and
// written. False when the survey refuses to keep the texts.
bool extract(const std::string& path, const std::string& output) {
  Survey survey;
  int error = 0;
  if (!qvdb_read_file(path.c_str(), survey.bytes, error)) abort();
  if (!survey_database(survey, true)) return false;
  // Part 33's text runs on through the marker 34 and part 34: the source
  // holds its own text only.
  std::vector<std::string> texts;
  for (int n = 1; n <= survey.held; ++n) {
    texts.push_back(std::move(survey.parts[static_cast<size_t>(n)].text));
  }
  if (survey.held >= 34) texts[32].resize(texts[32].size() - 3 - texts[33].size());
  survey = Survey{};
  BuildProblems problems;
  std::string source = format_database_source(texts, false, problems);
  texts = {};
  DatabaseSource parsed;
  std::string rebuilt;
  parse_database_source(source, false, parsed, problems);
  build_database(text_list(parsed), rebuilt, problems);
  if (!write_bytes(output, source)) abort();
  return true;
}

// The source file at path, read and parsed as qvdb build does.
DatabaseSource read_source(const std::string& path, BuildProblems& problems,
                           BuildProblems& warnings) {
  std::string bytes;
  int error = 0;
  if (!qvdb_read_file(path.c_str(), bytes, error)) abort();
  DatabaseSource source;
  parse_database_source(bytes, SourceOptions{}, source, problems, warnings);
  return source;
}

// What qvdb build does: read the source, warn of wide lines, lay out the
// database, prove every part, write it.
void build(const std::string& path, const std::string& output) {
  BuildProblems problems;
  BuildProblems warnings;
  DatabaseSource source = read_source(path, problems, warnings);
  std::string database;
  check_line_widths(source, warnings);
  if (!build_database(text_list(source), database, problems) || !write_bytes(output, database))
    abort();
}

// What qvdb build --arrange --rest does: read the source, arrange its texts,
// prove the arrangement, and write the database and the texts left out.
void build_arranged(const std::string& path, const std::string& output, const std::string& rest) {
  BuildProblems problems;
  BuildProblems warnings;
  DatabaseSource source = read_source(path, problems, warnings);
  Arrangement arrangement;
  std::string database;
  if (!build_arranged_database(text_list(source), arrangement, database, problems)) abort();
  std::string left = format_database_source(source, arrangement.left_out, false, problems);
  if (!write_bytes(output, database) || !write_bytes(rest, left)) abort();
}

// Runs `command` and `yardstick` in turn; ratio is their summed times'
// quotient, command_ms the command's mean time.
template <typename Command, typename Yardstick>
void side_by_side(benchmark::State& state, const std::string& input, Command command,
                  Yardstick yardstick) {
  size_t file_bytes = copy_file(input, -1);
  bench::SideBySide times;
  for (auto _ : state) {
    times.run(
        [&] {
          command();
          return true;
        },
        [&] {
          yardstick();
          return true;
        });
  }
  state.counters["ratio"] = times.ratio();
  state.counters["file_mib"] = static_cast<double>(file_bytes) / (1 << 20);
  state.counters["command_ms"] =
      benchmark::Counter(times.command_seconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["yardstick_ms"] =
      benchmark::Counter(times.yardstick_seconds * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_CheckSoundOverRead(benchmark::State& state) {
  const Files& f = files("sound", static_cast<size_t>(state.range(0)));
  if (check(f.database) != 0) state.SkipWithError("the sound database is not sound");
  side_by_side(state, f.database, [&] { check(f.database); }, [&] { copy_file(f.database, -1); });
}

void BM_CheckWorstCaseOverRead(benchmark::State& state) {
  const Files& f = files("every-text-to-the-end", static_cast<size_t>(state.range(0)));
  side_by_side(state, f.database, [&] { check(f.database); }, [&] { copy_file(f.database, -1); });
}

// qvdb extract of f's database beside a copy of it; when refused, the
// extract must keep no text.
void extract_over_copy(benchmark::State& state, const Files& f, bool refused) {
  std::string output = temp_dir().path + "/extracted.txt";
  std::string copy = temp_dir().path + "/copy.txt";
  if (refused && extract(f.database, output)) state.SkipWithError("the texts were kept");
  side_by_side(
      state, f.database, [&] { extract(f.database, output); }, [&] { copy_to(f.database, copy); });
}

void BM_ExtractOverCopy(benchmark::State& state) {
  extract_over_copy(state, files("sound", static_cast<size_t>(state.range(0))), false);
}

// A database of CRs whose every text runs to its end: texts of nothing
// whose copies would each walk the whole file. Refused from the places
// alone.
void BM_ExtractCrsToTheEndOverCopy(benchmark::State& state) {
  extract_over_copy(state, files("crs-to-the-end", static_cast<size_t>(state.range(0))), true);
}

// A source of 1 to 8 Mi empty texts (2 to 16 MiB) before its one text:
// the empty ones are dropped as they are read, so the cost is the reading,
// linear in the source.
void BM_ArrangeEmptyTextsOverCopy(benchmark::State& state) {
  const Files& f = files("empty-texts", static_cast<size_t>(state.range(0)));
  std::string output = temp_dir().path + "/arranged.qv";
  std::string rest = temp_dir().path + "/rest.txt";
  std::string copy = temp_dir().path + "/copy.txt";
  side_by_side(
      state, f.source, [&] { build_arranged(f.source, output, rest); },
      [&] { copy_to(f.source, copy); });
}

void BM_BuildOverCopy(benchmark::State& state) {
  const Files& f = files("sound", static_cast<size_t>(state.range(0)));
  std::string output = temp_dir().path + "/built.qv";
  std::string copy = temp_dir().path + "/copy.qv";
  side_by_side(
      state, f.source, [&] { build(f.source, output); }, [&] { copy_to(f.source, copy); });
}

void BM_CheckCommandOverCat(benchmark::State& state) {
  const Files& f = files("sound", static_cast<size_t>(state.range(0)));
  side_by_side(
      state, f.database,
      [&] {
        if (bench::spawn({QVDB_BINARY, "check", f.database}) != 0) abort();
      },
      [&] {
        if (bench::spawn({"/bin/cat", f.database}) != 0) abort();
      });
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int kib : {512, 1024, 2048, 4096, 8192, 16384}) b->Arg(kib);
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CheckSoundOverRead)->Apply(sizes);
BENCHMARK(BM_CheckWorstCaseOverRead)->Apply(sizes);
BENCHMARK(BM_ExtractOverCopy)->Apply(sizes);
BENCHMARK(BM_ExtractCrsToTheEndOverCopy)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ArrangeEmptyTextsOverCopy)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BuildOverCopy)->Apply(sizes);
BENCHMARK(BM_CheckCommandOverCat)->Apply(sizes);

}  // namespace
