#!/usr/bin/env bash
# The terminal presenter's output and CPU share while both programs play, in every
# graphics mode at three sizes, per phase: a table of bytes per second and per cent of
# one core. All runs go at once (each is paced to the wall clock and mostly idle).
#
#   bench/terminal_load.sh [MODES...]     (default: sixel kitty cells-24bit cells-256 cells-16)
#
# Sizes are in cells; the pixel modes get cells of 10 x 20 pixels (120x40 is 1200x800).
# The program and data come from $BENCH_BUILD_DIR (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(sixel kitty cells-24bit cells-256 cells-16)
sizes=(80x24 120x40 200x60)
tool=$(realpath "$build/bench/terminal_load")
data=$(realpath "$build/data")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for program in korvan5 korvan4; do
  for mode in "${modes[@]}"; do
    for size in "${sizes[@]}"; do
      "$tool" "$(realpath "$build/$program")" "$data" "$mode" "${size%x*}" "${size#*x}" \
        >"$out/$program-$mode-$size" &
    done
  done
done
wait
echo "| program | mode | size | phase | seconds | bytes/s | CPU % of one core |"
echo "|---|---|---|---|---|---|---|"
cat "$out"/* | awk '{
  match($0, /"[^"]*"/); phase = substr($0, RSTART + 1, RLENGTH - 2)
  rest = substr($0, RSTART + RLENGTH + 1); split(rest, f, " ")
  printf "| %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, phase, f[1], f[3], f[5]
}'
