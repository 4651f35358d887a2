// Both highlighting passes, as the ANSI writer runs them, on a typical
// part of the example database and on parts dense with names and capitals
// whose highlights fill the 60,000-byte buffer.
#include <benchmark/benchmark.h>

#include "ansi_bulletin.h"
#include "bench_support.h"

#include <cstdio>

namespace {

// Each iteration starts from the unhighlighted text and the table as read.
void run_passes(benchmark::State& state, const std::string& text,
                const Config& config = bench::example_config()) {
  static Config original;
  original = config;
  const NameTable& table = original.table;
  static TextBuffer buffer;
  size_t inserted = 0;
  for (auto _ : state) {
    memcpy(buffer.text, text.data(), text.size());
    buffer.p = text.size();
    highlight_text(buffer, table);
    inserted = buffer.p - text.size();
    benchmark::DoNotOptimize(buffer.text);
  }
  state.counters["text"] = static_cast<double>(text.size());
  state.counters["highlights"] = static_cast<double>(inserted / 20);
  state.counters["p"] = static_cast<double>(buffer.p);
}

// Part 212 of the example, searched from its seek band like any run.
void BM_HighlightTypical(benchmark::State& state) {
  static const std::string text =
      bench::part_text_of(bench::read_file(bench::example_path("DATABASE.QV")), 212);
  run_passes(state, text);
}
BENCHMARK(BM_HighlightTypical);

// Dense parts of several lengths; the worst is the one the whole-run
// benchmark uses (kWorstLength).
void BM_HighlightDense(benchmark::State& state) {
  std::string text = bench::dense_text(static_cast<size_t>(state.range(0)));
  run_passes(state, text);
}
BENCHMARK(BM_HighlightDense)->DenseRange(10000, 34000, 2000);

// The scan without insertions at its longest: a table of 50 records whose
// names stand nowhere in a part that fills the buffer, so each of the 48
// name passes and the capitals pass reads all 60,000 bytes.
void BM_HighlightFullPartFiftyRecords(benchmark::State& state) {
  Config config = bench::example_config();
  NameTable& table = config.table;
  for (int r = 2; r < kMaxRecords; ++r) {
    snprintf(table.names[r], sizeof table.names[r], "Nobody%d", r);
    table.namec[r][kForeground] = 12;
    table.namec[r][kBackground] = 0;
    table.namec[r][kCaseMode] = 1;
  }
  table.co = kMaxRecords;
  std::string database = bench::read_file(bench::example_path("DATABASE.QV"));
  std::string part = bench::part_text_of(database, 212);
  std::string text;
  while (text.size() < kTextCapacity) text += part;
  text.resize(kTextCapacity);
  run_passes(state, text, config);
}
BENCHMARK(BM_HighlightFullPartFiftyRecords);

}  // namespace
