#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehavior-
# Sanitizer, libFuzzer) and runs each one for a bounded time, starting from
# its seed corpus in fuzz/corpus/. Exits non-zero when any target finds a
# crash or a broken property; the input is kept in the build directory.
#
#   fuzz/run.sh [seconds per target]      (default 20)
#
# New inputs go to a scratch corpus, so the committed seeds stay as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${QRVN_FUZZ_BUILD:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQRVN_FUZZ=ON -DQRVN_TESTS=OFF >/dev/null
names=(config locator highlight html publish config_review scan build)
cmake --build "$build" -j"$(nproc)" --target "${names[@]/%/_fuzz}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

# The locator needs inputs past the seek offsets (55000 and on) and parts
# longer than the 60,000-byte buffer; the others stay small (the scan's
# input is placed around a seek offset of its own choosing).
declare -A max_len=([config]=4096 [locator]=140000 [highlight]=8192 [html]=8192 [publish]=8192 [config_review]=4096
                    [scan]=16384 [build]=8192)

status=0
for name in "${names[@]}"; do
  echo "== $name: ${seconds}s"
  mkdir -p "$scratch/$name"
  if ! "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len="${max_len[$name]}" \
      -timeout=30 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
      "$scratch/$name" "$root/fuzz/corpus/$name"; then
    echo "== $name: FAILED, input kept in $artifacts; once fixed, keep it as fuzz/regressions/$name-<what>" >&2
    status=1
  fi
done
exit $status
