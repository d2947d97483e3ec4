#!/usr/bin/env bash
# Whole headless runs as processes: each program from start to end on the bundled data,
# no display, no terminal, output to /dev/null, with the working precision in hardware
# ($BENCH_BUILD_DIR, default build-bench) and in software (the same name with -soft,
# built with KORVAN_SOFT_WORKING) side by side.
#
#   bench/headless_runs.sh [runs]        (default 40 runs of each program in each build)
#   JOBS=4 bench/headless_runs.sh        (the builds' parallel jobs, default every core)
#
# Builds both in Release, then runs them in turns (hardware, software, hardware, ...) so
# that a busy machine slows both alike. Prints per program and build the best and the
# median wall time of a run, the speed in virtual seconds per wall second (the virtual
# duration from bench/phase_durations), and the software build's time over the
# hardware's. The limits: the software type at most 2x the hardware; the hardware build
# at least 1500x real time.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-40}
hardware=${BENCH_BUILD_DIR:-build-bench}
software=$hardware-soft
targets=(korvan4 korvan5 bundled_data phase_durations)

cmake -S . -B "$hardware" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake -S . -B "$software" -DCMAKE_BUILD_TYPE=Release -DKORVAN_SOFT_WORKING=ON >/dev/null
for build in "$hardware" "$software"; do
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target "${targets[@]}" >/dev/null
done

data=$(realpath "$hardware/data")
durations=$("$hardware/bench/phase_durations" "$data")
virtual_seconds() {
  awk -v program="$1" '$1 == program { found = 1 } found && /whole run/ { print $3; exit }' \
    <<<"$durations"
}

# Wall time of one run in microseconds, the shell's own clock around the process.
one_run() {
  local start end
  start=$EPOCHREALTIME
  "$1" </dev/null >/dev/null 2>&1
  end=$EPOCHREALTIME
  echo $(((${end/./} - ${start/./})))
}

cd "$data"
unset DISPLAY WAYLAND_DISPLAY
printf '%-8s %-9s %10s %10s %12s\n' program precision best median "virtual/wall"
for program in korvan4 korvan5; do
  declare -A times=()
  for ((i = 0; i < runs; ++i)); do
    for build in "$hardware" "$software"; do
      times[$build]+="$(one_run "../../$build/$program") "
    done
  done
  seconds=$(virtual_seconds "$program")
  declare -A best=()
  for build in "$hardware" "$software"; do
    read -r best[$build] median < <(tr ' ' '\n' <<<"${times[$build]}" | grep . | sort -n |
      awk '{ t[NR] = $1 } END { print t[1], t[int((NR + 1) / 2)] }')
    name=$([[ $build == "$hardware" ]] && echo hardware || echo software)
    awk -v p="$program" -v n="$name" -v b="${best[$build]}" -v m="$median" -v s="$seconds" \
      'BEGIN { printf "%-8s %-9s %8.2f ms %8.2f ms %11.0fx\n", p, n, b / 1000, m / 1000, s / (b / 1e6) }'
  done
  awk -v p="$program" -v h="${best[$hardware]}" -v s="${best[$software]}" \
    'BEGIN { printf "%-8s software / hardware, best runs: %.2fx (limit 2x)\n", p, s / h }'
  unset times best
done
