#!/usr/bin/env bash
# The timeline while paused: the CPU a paused run takes (user + system seconds per wall
# second, of the program's process alone), in a window on a virtual X server and in a
# terminal (a tmux session of its own), and in the window the steps a second that a held
# ',' (a refresh back, each a run made again from the start) and '.' get through.
#
#   bench/paused_cpu.sh [korvan4|korvan5] [seconds]     (defaults: korvan5, 10)
#
# The program runs from $BENCH_BUILD_DIR (default build-bench) in its data folder,
# opened near its end (--start, a second before it), where a step back costs most. The
# limits: 1 % of a core paused, 30 steps a second.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-korvan5}
seconds=${2:-10}
build=${BENCH_BUILD_DIR:-build-bench}
case "$program" in
  korvan5) start=50.4 ;;
  korvan4) start=19.9 ;;
  *) echo "usage: $0 [korvan4|korvan5] [seconds]" >&2; exit 2 ;;
esac
binary=$(realpath "$build/$program")
data=$(realpath "$build/data")
[[ -x $binary && -d $data ]] || { echo "build $program and its data in $build first (bench/run does)" >&2; exit 1; }
source bench/process_cpu.sh

# The CPU share of process $1 over $seconds seconds, as "cpu wall".
paused_share() {
  local first last began ended
  first=$(cpu_ticks "$1")
  began=$(now)
  sleep "$seconds"
  last=$(cpu_ticks "$1")
  ended=$(now)
  awk -v a="$first" -v b="$last" -v hz="$ticks" -v t0="$began" -v t1="$ended" \
    'BEGIN { printf "%.3f %.3f\n", (b - a) / hz, t1 - t0 }'
}
report() {
  awk -v p="$1" -v c="$2" -v w="$3" -v prog="$program" 'BEGIN {
    r = c / w
    printf "%-8s %s paused: %.2f CPU s in %.1f wall s = %.2f %% of a core, %.3f of the 1 %% limit %s\n",
      p, prog, c, w, 100 * r, r / 0.01, (r > 0.01 ? "MISSED" : "ok") }'
}

# ---- The window ------------------------------------------------------------------------
window_run() {
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null ||
    { echo "window: Xvfb or xdotool missing, skipped"; return; }
  local display_number=90
  while [[ -e /tmp/.X11-unix/X$display_number || -e /tmp/.X$display_number-lock ]]; do
    display_number=$((display_number + 1))
  done
  Xvfb ":$display_number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display_number ]] && break; sleep 0.1; done
  export DISPLAY=":$display_number"
  (cd "$data" && exec "$binary" --start "$start" </dev/null >/dev/null 2>&1) &
  local pid=$! window
  window=$(timeout 15 xdotool search --sync --name "^$program" | head -n1)
  xdotool key --window "$window" ctrl+p
  sleep 1
  read -r cpu wall < <(paused_share "$pid")
  report window "$cpu" "$wall"
  # Held keys: 60 presses at 100 a second; the title tells when the last has been made.
  local key count=60 title before target began ended
  for key in comma period; do
    title=$(xdotool getwindowname "$window")
    before=$(sed -E 's/.*\)  ([0-9]+):([0-9.]+) .*/\1 \2/' <<<"$title" | awk '{ printf "%.2f", $1 * 60 + $2 }')
    target=$(awk -v b="$before" -v n="$count" -v k="$key" \
      'BEGIN { d = n * 800 * 449 / 25175000; printf "%.2f", (k == "comma" ? b - d : b + d) }')
    began=$(now)
    xdotool key --window "$window" --delay 10 $(printf "$key %.0s" $(seq $count))
    for _ in $(seq 500); do
      title=$(xdotool getwindowname "$window")
      at=$(sed -E 's/.*\)  ([0-9]+):([0-9.]+) .*/\1 \2/' <<<"$title" | awk '{ printf "%.2f", $1 * 60 + $2 }')
      awk -v a="$at" -v t="$target" 'BEGIN { exit !(a - t < 0.015 && t - a < 0.015) }' && break
      sleep 0.01
    done
    ended=$(now)
    awk -v n="$count" -v k="$key" -v t0="$began" -v t1="$ended" -v at="$at" -v t="$target" 'BEGIN {
      r = n / (t1 - t0)
      printf "window   %s held %s: %d steps in %.2f s = %.0f steps a second (now at %s, wanted %s), %s\n",
        ENVIRON["program"], k, n, t1 - t0, r, at, t, (r < 30 ? "MISSED" : "ok") }'
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
}

# ---- The terminal ----------------------------------------------------------------------
terminal_run() {
  command -v tmux >/dev/null || { echo "terminal: tmux is not installed, skipped"; return; }
  local socket="korvan-bench-paused-$$" pid
  tmux -L "$socket" -f /dev/null new-session -d -s bench -x 160 -y 50 \
    "cd '$data' && exec env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color COLORTERM=truecolor '$binary' --start $start"
  pid=$(tmux -L "$socket" display-message -p -t bench '#{pane_pid}')
  sleep 1
  tmux -L "$socket" send-keys -t bench C-p
  sleep 1
  read -r cpu wall < <(paused_share "$pid")
  report terminal "$cpu" "$wall"
  tmux -L "$socket" kill-server 2>/dev/null || true
}

export program
window_run
terminal_run
