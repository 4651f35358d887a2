#!/usr/bin/env bash
# Whole qvdb commands on large and hostile inputs beside their yardsticks,
# as instruction counts (callgrind: the same on every run, whatever the
# machine's load) and as wall time and peak memory (each command run in
# turn with its yardstick, nine pairs: the medians, and the range of the
# pairs' ratios).
#
#   bench/commands.sh [QVDB] [WORK_DIR]
#
# QVDB defaults to build/tools/qvdb; WORK_DIR (the inputs, made once, and
# the outputs) to /tmp/qvdb-commands. Needs valgrind and python3;
# strfile (fortune-mod) is a second yardstick for build when installed.
# `QVDB_COUNT=0` skips the callgrind runs, `QVDB_HOSTILE_SIZES="1 4"`
# limits the database of CRs to those sizes in MiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qvdb=$(realpath "${1:-$root/build/tools/qvdb}")
work=${2:-/tmp/qvdb-commands}
count=${QVDB_COUNT:-1}
hostile_sizes=${QVDB_HOSTILE_SIZES:-1 4 16}
mkdir -p "$work"
cd "$work"

# The inputs: a sound source of 16 MiB less 64 KiB (prose without digits,
# parts 33 and 34 half the others, as survey_bench makes it) and its
# database; databases of CRs whose texts all run to the end (the markers
# 455 down to 1 after 520,000 bytes of "x", so that every search finds its
# part after its band's offset and every copy meets no end marker); a
# source of 8 Mi empty texts.
python3 - <<'END'
import os
line = "The keepers walked the long harbour wall at night, lamps in hand.\n"
size = (16 << 20) - (64 << 10)
each = size // 456 * 98 // 100
if not os.path.exists("sound.txt"):
    texts = []
    for n in range(1, 456):
        limit = each // 2 if n in (33, 34) else each
        text = "\n"
        while len(text) + len(line) <= limit:
            text += line
        texts.append(text)
    open("sound.txt", "w").write("%\n".join(texts))
head = b"x" * 520000 + b"".join(b"%d\r\n" % n for n in range(455, 0, -1))
for mb in (1, 4, 16):
    name = "cr%d.qv" % mb
    if not os.path.exists(name):
        open(name, "wb").write(head + b"\r" * ((mb << 20) - len(head)))
if not os.path.exists("empty.txt"):
    open("empty.txt", "wb").write(b"%\n" * (8 << 20))
END
[ -f sound.qv ] || "$qvdb" build sound.txt -o sound.qv > /dev/null

# Instructions of one command, its standard output into $OUT (/dev/null
# unless set): the user-space work only, so a copy's, done in the kernel,
# counts next to nothing.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >"${OUT:-/dev/null}" |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}

# Seconds of one run, its standard output into $OUT (/dev/null unless set).
wall() {
  local start=$EPOCHREALTIME
  "$@" > "${OUT:-/dev/null}" 2> /dev/null || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}

# "SECONDS KB" of one run under /usr/bin/time.
timed() {
  /usr/bin/time -q -f "%e %M" -o "$work/time.out" "$@" > /dev/null 2>&1 || true
  cat "$work/time.out"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Wall time of a command and of its yardstick run in turn, nine pairs:
# the median of each and of the pairs' ratios, with the ratios' range,
# and each one's peak memory. $OUT_C and $OUT_Y take their standard
# output.
side_by_side() {
  local label=$1 yard_label=$2
  shift 2
  local -a command yardstick
  while [ "$1" != "--" ]; do command+=("$1"); shift; done
  shift
  yardstick=("$@")
  : > "$work/pairs"
  for _ in 1 2 3 4 5 6 7 8 9; do
    local c y
    c=$(OUT=${OUT_C:-/dev/null} wall "${command[@]}")
    y=$(OUT=${OUT_Y:-/dev/null} wall "${yardstick[@]}")
    echo "$c $y $(ratio "$c" "$y")" >> "$work/pairs"
  done
  local ck yk
  ck=$(timed "${command[@]}" | cut -d' ' -f2)
  yk=$(timed "${yardstick[@]}" | cut -d' ' -f2)
  echo "$label: $(cut -d' ' -f1 "$work/pairs" | median) s, $ck KB;" \
    "$yard_label: $(cut -d' ' -f2 "$work/pairs" | median) s, $yk KB;" \
    "ratio $(cut -d' ' -f3 "$work/pairs" | median)" \
    "(pairs $(cut -d' ' -f3 "$work/pairs" | sort -n | tr '\n' ' '| sed 's/ $//'))"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "qvdb: $qvdb"
echo "machine: $(nproc) processors, $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -1)," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
bytes() { stat -c %s "$1"; }
per_byte() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
if [ "$count" = 1 ]; then
  cat_db=$(OUT=copy.qv instructions cat sound.qv)
  extract=$(instructions "$qvdb" extract sound.qv -o extracted.txt)
  build=$(instructions "$qvdb" build sound.txt -o built.qv)
  echo "instructions: extract of a sound 16 MiB database $extract" \
    "($(per_byte "$extract" "$(bytes sound.qv)") a byte); cat > file $cat_db"
  echo "instructions: build of its source $build ($(per_byte "$build" "$(bytes sound.txt)") a byte)"
  if command -v strfile > /dev/null; then
    strfile_count=$(instructions strfile -s sound.txt strfile.dat)
    echo "instructions: strfile of the source $strfile_count: build over it" \
      "$(ratio "$build" "$strfile_count")"
  fi
fi
OUT_Y=copy.qv side_by_side "extract sound 16 MiB" "cat > file" \
  "$qvdb" extract sound.qv -o extracted.txt -- cat sound.qv
OUT_Y=copy.txt side_by_side "build its source" "cat > file" \
  "$qvdb" build sound.txt -o built.qv -- cat sound.txt
if command -v strfile > /dev/null; then
  side_by_side "build its source" "strfile" "$qvdb" build sound.txt -o built.qv -- \
    strfile -s sound.txt strfile.dat
fi
for mb in $hostile_sizes; do
  echo "extract, CRs to the end, $mb MiB: $(timed "$qvdb" extract "cr$mb.qv" -o cr.txt) (s, KB)"
done
echo "build --arrange, 8 Mi empty texts: $(timed "$qvdb" build empty.txt -o empty.qv --arrange \
  --rest empty.rest) (s, KB)"
