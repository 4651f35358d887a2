// qvdb build --arrange on collections of 500 to 4,000 texts of about 500
// bytes each (2,000 of them are about 1 MB): the arrangement alone, and
// with the layout and the proof of every number 1-455 that build runs on
// its result.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/collection_support.h"
#include "database_arrange.h"
#include "database_builder.h"
#include "database_source.h"

namespace {

std::vector<std::string> parsed_texts(int count) {
  SourceOptions options;
  options.translit = true;
  options.own_line = true;
  DatabaseSource source;
  BuildProblems problems;
  BuildProblems warnings;
  parse_database_source(collection::source(collection::texts(count, 500)), options, source,
                        problems, warnings);
  return source.texts;
}

void BM_Arrange(benchmark::State& state) {
  std::vector<std::string> texts = parsed_texts(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Arrangement a = arrange_texts(texts, true);  // as build arranges, repeats allowed
    benchmark::DoNotOptimize(a.order.data());
  }
}
BENCHMARK(BM_Arrange)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ArrangeAndProve(benchmark::State& state) {
  std::vector<std::string> texts = parsed_texts(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Arrangement a;
    std::string database;
    BuildProblems problems;
    if (!build_arranged_database(texts, a, database, problems, true)) {
      state.SkipWithError("not built");
    }
    benchmark::DoNotOptimize(database.data());
  }
}
BENCHMARK(BM_ArrangeAndProve)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
