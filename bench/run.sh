#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: the locator against plain
# reads, both highlighting passes, whole runs against cat, qvdb's start-up
# against qrvn's, qvdb html's screen and page against a plain pass, qvdb
# publish's board files against a copy of the bulletin and html's page,
# qvdb's check, extract and build against a read or a copy of their
# input, and qvdb build --arrange from 500 to 4,000 texts. Each figure is
# the median of five repetitions, with its coefficient of variation (the
# _cv line) for the spread. docs/performance.md shows the ratios;
# bench/commands.sh measures the whole qvdb commands.
#
#   bench/run.sh [benchmark options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QRVN_BENCH_BUILD:-$root/build-bench}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQRVN_BENCH=ON -DQRVN_TESTS=OFF >/dev/null
names=(locator highlight run startup html publish survey arrange)
cmake --build "$build" -j"$(nproc)" --target qrvn qvdb sound_run "${names[@]/%/_bench}"

for name in "${names[@]}"; do
  "$build/bench/${name}_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_display_aggregates_only=true "$@" 2>&1 | grep -v -e '_mean' -e '_stddev'
done
