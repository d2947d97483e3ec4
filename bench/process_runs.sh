#!/usr/bin/env bash
# Whole processes of two builds side by side: headless runs of both programs (no display,
# no terminal, output to /dev/null) and korvan-record's GIFs, each command of one build
# and then of the other, in turns, so that a busy machine slows both alike. Prints per
# command and build the least and the median wall time and the median peak resident
# memory (GNU time's), and the median of the other build over this one's.
#
#   bench/process_runs.sh OTHER_BUILD [runs]      (default 20 runs of each command)
#
# This build is $BENCH_BUILD_DIR (default build-bench, configured and built in Release
# here, JOBS parallel jobs); OTHER_BUILD is any build of the project with its data (say
# one of an older commit, to see what a change brought).
set -euo pipefail
cd "$(dirname "$0")/.."
other=$(realpath "$1")
runs=${2:-20}
this=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$this" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$this" -j "${JOBS:-$(nproc)}" --target korvan4 korvan5 korvan-record bundled_data >/dev/null
this=$(realpath "$this")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset DISPLAY WAYLAND_DISPLAY KORVAN_PRESENTER

# The commands, BUILD standing for the build's folder.
commands=(
  "BUILD/korvan4"
  "BUILD/korvan5"
  "BUILD/korvan-record korvan4 --data BUILD/data --gif $scratch/korvan4.gif"
  "BUILD/korvan-record korvan5 --data BUILD/data --gif $scratch/korvan5.gif --size 640x480"
)
in_build() { echo "${1//BUILD/$2}"; }
# Wall time of one run in microseconds, the shell's own clock around the process.
one_run() {
  local start end
  start=$EPOCHREALTIME
  (cd "$2/data" && $1 </dev/null >/dev/null 2>&1)
  end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./})))
}
peak_kb() { (cd "$2/data" && /usr/bin/time -f %M $1 </dev/null 2>&1 >/dev/null | tail -n1); }
least_and_median() { tr ' ' '\n' | grep . | sort -n | awk '{ t[NR] = $1 } END { print t[1], t[int((NR + 1) / 2)] }'; }

printf '%-66s %-6s %10s %10s %9s\n' command build least median "peak"
for command in "${commands[@]}"; do
  declare -A times=() peaks=()
  for ((i = 0; i < runs; ++i)); do
    for build in "$this" "$other"; do
      times[$build]+="$(one_run "$(in_build "$command" "$build")" "$build") "
    done
  done
  for ((i = 0; i < 3; ++i)); do
    for build in "$this" "$other"; do
      peaks[$build]+="$(peak_kb "$(in_build "$command" "$build")" "$build") "
    done
  done
  declare -A median=()
  for build in "$this" "$other"; do
    read -r least median[$build] < <(least_and_median <<<"${times[$build]}")
    read -r _ peak < <(least_and_median <<<"${peaks[$build]}")
    name=$([[ $build == "$this" ]] && echo this || echo other)
    shown=${command//BUILD\//}
    awk -v c="${shown//$scratch\//}" -v n="$name" -v l="$least" -v m="${median[$build]}" -v p="$peak" \
      'BEGIN { printf "%-66s %-6s %7.2f ms %7.2f ms %6.1f MB\n", substr(c, 1, 66), n, l / 1000, m / 1000, p / 1024 }'
  done
  awk -v o="${median[$other]}" -v t="${median[$this]}" \
    'BEGIN { printf "%-66s other / this, medians: %.2fx\n", "", o / t }'
  unset times peaks median
done
