#!/usr/bin/env bash
# The window's own keys in a real X server (Xvfb), sent with xdotool: Ctrl+Q ends korvan5
# with status 0 and closes its window; Pause and Ctrl+P hold the virtual clock (the
# screenshots of a pause are the same, the one after it differs) and take no keys for the
# program; F12 writes a PNG and says where on standard error.
#   window_keys_xvfb_test.sh FIXTURE_PROGRAM KORVAN5 DATA_DIR
set -uo pipefail
fixture=$(realpath "$1")
korvan5=$(realpath "$2")
data=$(realpath "$3")
source "$(dirname "$0")/xvfb_test_helpers.sh"
begin_xvfb_test
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_PICTURES_DIR XDG_CONFIG_HOME

# Starts a program in the background under a hard timeout, its output in $work/out and
# $work/err, and waits for its window, whose id it leaves in $window.
start() {
  local folder=$1 title=$2
  shift 2
  : >"$work/out"
  : >"$work/err"
  (cd "$folder" && exec timeout 60 "$@" </dev/null >"$work/out" 2>"$work/err") &
  program_pid=$!
  # The timeline's time may follow the title.
  window=$(timeout 15 xdotool search --sync --name "^$title(  .*)?\$" 2>/dev/null | head -n1)
}

# Waits up to ten seconds for the program to end; leaves its exit status in $status.
wait_for_end() {
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  status=0
  if kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid"
    status="still running"
  else
    wait "$program_pid" || status=$?
  fi
  program_pid=
}

title_becomes() {
  for _ in $(seq 50); do
    [[ $(xdotool getwindowname "$1" 2>/dev/null) == $2 ]] && return 0
    sleep 0.1
  done
  return 1
}

# Presses F12 and prints the file the window names on standard error.
screenshot() {
  local before
  before=$(grep -c "^Screenshot saved as " "$work/err")
  xdotool key --window "$1" F12
  for _ in $(seq 50); do
    if [ "$(grep -c "^Screenshot saved as " "$work/err")" -gt "$before" ]; then
      grep "^Screenshot saved as " "$work/err" | tail -n1 | sed 's/^Screenshot saved as //'
      return 0
    fi
    sleep 0.1
  done
  return 1
}

is_png() { [ -s "$1" ] && [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ]; }

# ---- Ctrl+Q ends korvan5 as closing its window does ------------------------------------
start "$data" korvan5 "$korvan5"
if [ -z "$window" ]; then
  fail "quit: korvan5 opened no window"
else
  sleep 1
  xdotool keydown --window "$window" ctrl+q  # no key-up: the window is gone by then
  wait_for_end
  [ "$status" = 0 ] || fail "quit: korvan5 ended with '$status', not 0"
  xdotool search --name "^korvan5(  .*)?\$" >/dev/null 2>&1 && fail "quit: the window is still there"
  [ -s "$work/err" ] && fail "quit: korvan5 wrote to standard error: $(cat "$work/err")"
fi

# ---- Pause holds the virtual clock; F12 saves a PNG ------------------------------------
# The fixture's bar moves at every refresh: a picture a second later always differs.
for pause_key in Pause ctrl+p; do
  start "$work" "window fixture" "$fixture" animate 40
  if [ -z "$window" ]; then
    fail "$pause_key: the fixture opened no window"
    continue
  fi
  sleep 1
  xdotool key --window "$window" "$pause_key"
  title_becomes "$window" "window fixture (paused*" || fail "$pause_key: the title does not say paused"
  first=$(screenshot "$window") || fail "$pause_key: F12 named no file"
  sleep 1
  second=$(screenshot "$window") || fail "$pause_key: F12 named no file the second time"
  xdotool key --window "$window" "$pause_key"
  title_becomes "$window" "window fixture" || fail "$pause_key: the title still says paused"
  sleep 1
  after=$(screenshot "$window") || fail "$pause_key: F12 named no file after the pause"
  for file in "$first" "$second" "$after"; do
    is_png "$file" || fail "$pause_key: '$file' is no PNG"
  done
  [ "$first" != "$second" ] || fail "$pause_key: the second screenshot replaced the first"
  cmp -s "$first" "$second" || fail "$pause_key: the screen moved during the pause"
  cmp -s "$second" "$after" && fail "$pause_key: the screen did not move after the pause"
  xdotool keydown --window "$window" ctrl+q  # no key-up: the window is gone by then
  wait_for_end
  [ "$status" = 0 ] || fail "$pause_key: the fixture ended with '$status' after Ctrl+Q"
done

# ---- Keys typed during a pause do not reach the program --------------------------------
# Typed text comes only from real key events (the X test extension), to the focused window.
start "$work" "window fixture" "$fixture" keys
if [ -z "$window" ]; then
  fail "keys: the fixture opened no window"
else
  xdotool windowfocus --sync "$window"
  sleep 0.5
  xdotool key a
  xdotool key Pause
  title_becomes "$window" "window fixture (paused*" || fail "keys: the title does not say paused"
  xdotool key b
  xdotool key Pause
  title_becomes "$window" "window fixture" || fail "keys: the title still says paused"
  # d: c is the window's clip key.
  xdotool key d
  sleep 0.3
  xdotool key q
  # The text screen left at the end stays on view until a key: Ctrl+Q is one.
  sleep 0.5
  kill -0 "$program_pid" 2>/dev/null || fail "keys: the last screen was not kept on view"
  xdotool key ctrl+q
  wait_for_end
  [ "$status" = 0 ] || fail "keys: the fixture ended with '$status'"
  keys=$(grep "^key " "$work/out" | tr -d '\r' | tr '\n' ' ')
  [ "$keys" = "key 61 key 64 " ] || fail "keys: the program got '$keys', not a and d alone"
fi

report_checks "the window's keys"
