#!/usr/bin/env bash
# Real-time CPU use of the presenters while a program plays: CPU seconds (user + system,
# every thread of the process) per wall second, once in a window on a virtual X server
# (Xvfb) and once in a terminal (a detached tmux session of its own).
#
#   bench/cpu_use.sh [korvan4|korvan5] [seconds]     (defaults: korvan4, 20)
#
# KORVAN_MOTION passes through to the program (smooth, exact, steady); BENCH_SCREEN sets
# the virtual screen (default 1280x1024; 2560x1920 gives a window of 1920x1440), and
# KORVAN_DISPLAY_HZ defaults to 60 there.
#
# The program is taken from $BENCH_BUILD_DIR (default build-bench) and runs in its data
# folder. CPU time is read from /proc/PID/stat (utime + stime) once a second, so a program
# that ends before the time is up is measured up to its last sample. The X server's and
# tmux's own work is not counted: only the program's. The limit is 5 % of one core.
#
# Environment: BENCH_SCREEN, the X screen (default 1280x1024); BENCH_WINDOW_SIZE, WxH to
# give the window once it is open (xdotool); BENCH_FROM, seconds to let pass before the
# sampling begins (korvan5's scroller runs from 15 s); BENCH_PRESENTERS (default
# "window terminal"). KORVAN_LOOK and the rest of the environment reach the program:
#   BENCH_SCREEN=1920x1440 BENCH_WINDOW_SIZE=1920x1440 BENCH_FROM=17 \
#     BENCH_PRESENTERS=window KORVAN_LOOK=vga bench/cpu_use.sh korvan5 20
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-korvan4}
seconds=${2:-20}
build=${BENCH_BUILD_DIR:-build-bench}
case "$program" in korvan4|korvan5) ;; *) echo "usage: $0 [korvan4|korvan5] [seconds]" >&2; exit 2 ;; esac
binary=$(realpath "$build/$program")
data=$(realpath "$build/data")
[[ -x $binary && -d $data ]] || { echo "build $program and its data in $build first (bench/run does)" >&2; exit 1; }
source bench/process_cpu.sh
limit=0.05

# Samples process $1 for $seconds seconds after $BENCH_FROM; prints "cpu_seconds
# wall_seconds".
sample() {
  local pid=$1 started last_ticks=0 last_time t first_ticks=0
  sleep "${BENCH_FROM:-0}"
  [[ ${BENCH_FROM:-0} == 0 ]] || first_ticks=$(cpu_ticks "$pid")
  first_ticks=${first_ticks:-0}
  started=$(now)
  last_time=$started
  for ((i = 0; i < seconds; i++)); do
    sleep 1
    t=$(cpu_ticks "$pid")
    [[ -n $t ]] || break
    last_ticks=$t
    last_time=$(now)
  done
  awk -v c="$((last_ticks - first_ticks))" -v hz="$ticks" -v a="$started" -v b="$last_time" \
    'BEGIN { printf "%.3f %.3f\n", c / hz, b - a }'
}

report() {
  local presenter=$1 cpu=$2 wall=$3
  awk -v p="$presenter" -v c="$cpu" -v w="$wall" -v l="$limit" -v prog="$program" 'BEGIN {
    if (w <= 0) { printf "%-8s %s: no sample taken\n", p, prog; exit }
    r = c / w
    printf "%-8s %s: %.2f CPU s in %.1f wall s = %.4f CPU s per wall s (%.2f %% of a core), %.3f of the 5 %% limit %s\n",
      p, prog, c, w, r, 100 * r, r / l, (r > l ? "MISSED" : "ok")
  }'
}

# ---- The window, on a virtual X server of our own ------------------------------------
window_run() {
  command -v Xvfb >/dev/null || { echo "window: Xvfb is not installed, skipped"; return; }
  local display_number=90
  while [[ -e /tmp/.X11-unix/X$display_number || -e /tmp/.X$display_number-lock ]]; do
    display_number=$((display_number + 1))
  done
  Xvfb ":$display_number" -screen 0 "${BENCH_SCREEN:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display_number ]] && break; sleep 0.1; done
  (cd "$data" && DISPLAY=":$display_number" KORVAN_DISPLAY_HZ=${KORVAN_DISPLAY_HZ:-60} \
    exec "$binary" </dev/null >/dev/null 2>&1) &
  local pid=$!
  if [[ -n ${BENCH_WINDOW_SIZE:-} ]]; then
    local window=""
    for _ in $(seq 50); do
      window=$(DISPLAY=":$display_number" xdotool search --pid "$pid" 2>/dev/null | head -1) || true
      [[ -n $window ]] && break
      sleep 0.1
    done
    [[ -n $window ]] && DISPLAY=":$display_number" xdotool windowsize "$window" \
      "${BENCH_WINDOW_SIZE%x*}" "${BENCH_WINDOW_SIZE#*x}"
  fi
  read -r cpu wall < <(sample "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  report "window (${KORVAN_MOTION:-smooth}, ${BENCH_SCREEN:-1280x1024} screen)" "$cpu" "$wall"
}

# ---- The terminal, in a tmux server and session of our own ---------------------------
terminal_run() {
  command -v tmux >/dev/null || { echo "terminal: tmux is not installed, skipped"; return; }
  local socket="korvan-bench-$$"
  tmux -L "$socket" -f /dev/null new-session -d -s bench -x 160 -y 50 \
    "cd '$data' && exec env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color COLORTERM=truecolor '$binary'"
  local pid
  pid=$(tmux -L "$socket" display-message -p -t bench '#{pane_pid}')
  read -r cpu wall < <(sample "$pid")
  tmux -L "$socket" kill-server 2>/dev/null || true
  report terminal "$cpu" "$wall"
}

for presenter in ${BENCH_PRESENTERS:-window terminal}; do
  "${presenter}_run"
done
