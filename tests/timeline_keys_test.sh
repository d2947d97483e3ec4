#!/usr/bin/env bash
# The timeline's keys through the presenters' own key handling: korvan4 on the bundled
# data in a tmux pane (the terminal's pause line) and in a window under Xvfb (its title),
# each paused, sent Home, '.', Page Down, ',', Right and Left, and read back: the time,
# the chapter and the length that each key must give.
#   timeline_keys_test.sh KORVAN4 DATA_DIR
set -uo pipefail
korvan4=$(realpath "$1")
data=$(realpath "$2")
export LC_ALL=C.UTF-8
source "$(dirname "$0")/xvfb_test_helpers.sh"
work=$(mktemp -d)
socket="korvan-timeline-test-$$"
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
xvfb_pid=
program_pid=
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The same keys and what each must show, for both presenters: a key (tmux's name, then
# xdotool's) and the text that must follow it. The length is the bundled run's.
length='0:[0-9][0-9]\.[0-9][0-9]'
steps=(
  "C-p|ctrl+p|0:0[5-9]\.[0-9][0-9] / $length  Band scroller"
  "Home|Home|0:00\.00 / $length  Icy landscape"
  ".|period|0:00\.01 / $length  Icy landscape"
  "PageDown|Next|0:00\.1[0-9] / $length  Glint"
  ",|comma|0:00\.1[0-9] / $length  Icy landscape"
  "PageDown|Next|0:00\.1[0-9] / $length  Glint"
  "Right|Right|0:05\.1[0-9] / $length  Band scroller"
  "Left|Left|0:00\.1[0-9] / $length  Glint"
)

# ---- The terminal ---------------------------------------------------------------------
tmux_ new-session -d -x 120 -y 30 -s test \
  "cd '$data' && env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color COLORTERM=truecolor KORVAN_PRESENTER=terminal KORVAN_TERMINAL_GRAPHICS=cells $korvan4 --start 5; echo \"status \$?\"; sleep 600"
pane_has() {
  for _ in $(seq 100); do
    tmux_ capture-pane -t test -p | grep -q -- "$1" && return 0
    sleep 0.05
  done
  return 1
}
sleep 1
for step in "${steps[@]}"; do
  IFS='|' read -r key _ wanted <<<"$step"
  tmux_ send-keys -t test "$key"
  pane_has "Paused at $wanted" ||
    fail "terminal: after $key the pause line is '$(tmux_ capture-pane -t test -p | tail -n1)', not 'Paused at $wanted'"
done
tmux_ send-keys -t test C-p
sleep 0.3
tmux_ capture-pane -t test -p | grep -q "Paused" && fail "terminal: Ctrl+P did not go on"
tmux_ send-keys -t test C-q
pane_has "^status 0$" || fail "terminal: Ctrl+Q did not end the run with status 0"
tmux_ kill-server 2>/dev/null || true

# ---- The window -----------------------------------------------------------------------
start_xvfb "$work"
(cd "$data" && exec timeout 60 "$korvan4" --start 5 </dev/null >"$work/out" 2>"$work/err") &
program_pid=$!
window=$(timeout 15 xdotool search --sync --name "^korvan4" 2>/dev/null | head -n1)
title_has() {
  for _ in $(seq 100); do
    xdotool getwindowname "$window" 2>/dev/null | grep -q -- "$1" && return 0
    sleep 0.05
  done
  return 1
}
if [ -z "$window" ]; then
  fail "window: korvan4 opened no window"
else
  sleep 1
  for step in "${steps[@]}"; do
    IFS='|' read -r _ key wanted <<<"$step"
    xdotool key --window "$window" "$key"
    title_has "paused.*  $wanted" ||
      fail "window: after $key the title is '$(xdotool getwindowname "$window")', not '... $wanted'"
  done
  xdotool key --window "$window" ctrl+p
  sleep 0.3
  xdotool getwindowname "$window" | grep -q paused && fail "window: Ctrl+P did not go on"
  xdotool keydown --window "$window" ctrl+q
  wait "$program_pid"
  status=$?
  program_pid=
  [ "$status" = 0 ] || fail "window: Ctrl+Q ended korvan4 with status $status"
fi

report_checks "the timeline's keys"
