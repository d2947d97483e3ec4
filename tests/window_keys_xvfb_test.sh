#!/usr/bin/env bash
# The window's own keys in a real X server (Xvfb), sent with xdotool: Ctrl+Q ends korvan5
# with status 0 and closes its window; Pause and Ctrl+P hold the virtual clock (the
# screenshots of a pause are the same, the one after it differs) and take no keys for the
# program; F12 writes a PNG and says where on standard error; v (the look) is not the
# program's either. korvan5's farewell stays on
# view after its end until a key, the title saying so; an error report that waits for its
# key says on standard error that the window takes it. SIGINT at any moment of the start
# ends the run, also where the parent ignored it. M cycles the presentation of motion,
# the title says which, and the program never sees the M.
#   window_keys_xvfb_test.sh FIXTURE_PROGRAM KORVAN5 DATA_DIR XWD_COLOURS
set -uo pipefail
fixture=$(realpath "$1")
korvan5=$(realpath "$2")
data=$(realpath "$3")
colours=$(realpath "$4")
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

title_becomes() {
  for _ in $(seq "${3:-50}"); do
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
  # The class the menu entry names (StartupWMClass), and the menu's icon.
  xprop -id "$window" WM_CLASS | grep -qF 'WM_CLASS(STRING) = "korvan5", "korvan5"' ||
    fail "identity: $(xprop -id "$window" WM_CLASS)"
  # The icon is set just after the window is made: a moment may pass before it is there.
  # (Read whole first: grep -q would end the pipe early, and pipefail count xprop's
  # SIGPIPE as a failure.)
  for _ in $(seq 50); do
    icon=$(xprop -id "$window" _NET_WM_ICON 2>&1)
    [[ $icon == *"Icon (64 x 64)"* ]] && break
    sleep 0.1
  done
  [[ $icon == *"Icon (64 x 64)"* ]] || fail "identity: the window has no icon: ${icon:0:200}"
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

# ---- Keys typed during a pause do not reach the program, nor the look's key ------------
# Typed text comes only from real key events (the X test extension), to the focused window.
# v turns the vga look on: this window is too small for its scanlines, which it says once.
start "$work" "window fixture" "$fixture" keys
if [ -z "$window" ]; then
  fail "keys: the fixture opened no window"
else
  xdotool windowfocus --sync "$window"
  sleep 0.5
  xdotool key a
  xdotool key v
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
  [ "$(grep -c "it is shown sharp" "$work/err")" = 1 ] ||
    fail "keys: v did not say once that the look is sharp here: $(cat "$work/err")"
fi

# ---- korvan5's last screen stays on view after its end, until a key ---------------------
# One column of scroll data: the run ends after about 14 s, on its 40-column farewell,
# which the end's restore of the start-up screen would clear at once.
short=$work/short
mkdir -p "$short"
cp "$data"/*.pic "$short"/
head -n 2 "$data/korvan5.scr" >"$short/korvan5.scr"
start "$short" korvan5 "$korvan5"
if [ -z "$window" ]; then
  fail "end: korvan5 opened no window"
else
  title_becomes "$window" "korvan5 (ended: any key closes the window)" 400 ||
    fail "end: the title does not say that the run has ended: '$(xdotool getwindowname "$window")'"
  sleep 0.5
  kill -0 "$program_pid" 2>/dev/null || fail "end: the window did not stay after the end"
  xwd -root -silent >"$work/end.xwd"
  "$colours" "$work/end.xwd" white || fail "end: the farewell's white text is not on view"
  xdotool key --window "$window" space
  wait_for_end
  [ "$status" = 0 ] || fail "end: korvan5 ended with '$status' after the key"
  [ -s "$work/err" ] && fail "end: korvan5 wrote to standard error: $(cat "$work/err")"
fi

# ---- An error report waiting in the window says so on the terminal ---------------------
# Standard output a terminal (script's), so the report waits for its key.
reported=$work/reported
mkdir -p "$reported"
cp "$data/korvan5.scr" "$reported/"
: >"$work/out"
(cd "$reported" && exec timeout 60 script -qec "'$korvan5'" /dev/null </dev/null >"$work/out" 2>&1) &
program_pid=$!
window=$(timeout 15 xdotool search --sync --name "^korvan5" 2>/dev/null | head -n1)
if [ -z "$window" ]; then
  fail "report: korvan5 opened no window"
else
  title_becomes "$window" "korvan5 (error report: any key ends the run)" 100 ||
    fail "report: the title does not say that the report waits"
  tr -d '\r' <"$work/out" | grep -q "^korvan5: the error report waits for a key in the window$" ||
    fail "report: no line on the terminal: $(cat "$work/out")"
  [ "$(grep -c "waits for a key" "$work/out")" = 1 ] || fail "report: the line came more than once"
  xdotool key --window "$window" space
  wait_for_end
  [ "$status" = 0 ] || fail "report: korvan5 ended with '$status' after the key"
fi

# ---- SIGINT at any moment of the start ends the run ------------------------------------
# A job a shell starts in the background comes with SIGINT ignored; the run still ends at
# every moment from the program's first step (seen as SIGPIPE ignored; the loading before
# it is the system's), also before the window is open.
ignores_broken_pipes() {
  local mask
  mask=$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (((16#$mask >> 12) & 1))
}
for delay in 0 0 0.002 0.005 0.01 0.02 0.04 0.08; do
  (trap '' INT && cd "$work" && exec "$fixture" animate 30 </dev/null >/dev/null 2>&1) &
  pid=$!
  for _ in $(seq 500); do
    ignores_broken_pipes "$pid" && break
    sleep 0.002
  done
  sleep "$delay"
  kill -INT "$pid" 2>/dev/null
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "SIGINT ${delay} s after the first step, the parent ignoring it: the run went on"
    kill -KILL "$pid"
  fi
  wait "$pid" 2>/dev/null
done

# ---- M cycles the motion: smooth, steady, exact; the program never sees it -------------
KORVAN_DISPLAY_HZ=60 start "$work" "window fixture" "$fixture" keys
if [ -z "$window" ]; then
  fail "motion: the fixture opened no window"
else
  xdotool windowfocus --sync "$window"
  sleep 0.5
  xdotool key a
  xdotool key m
  title_becomes "$window" "window fixture (motion: steady, 14 % slower on this 60 Hz display)" ||
    fail "motion: the title does not say steady: '$(xdotool getwindowname "$window")'"
  xdotool key m
  title_becomes "$window" "window fixture (motion: exact)" || fail "motion: the title does not say exact"
  xdotool key M
  title_becomes "$window" "window fixture (motion: smooth)" || fail "motion: the title does not say smooth"
  xdotool key d  # c is the clip key
  sleep 0.3
  xdotool key q
  sleep 0.5
  xdotool key ctrl+q
  wait_for_end
  [ "$status" = 0 ] || fail "motion: the fixture ended with '$status'"
  keys=$(grep "^key " "$work/out" | tr -d '\r' | tr '\n' ' ')
  [ "$keys" = "key 61 key 64 " ] || fail "motion: the program got '$keys', not a and d alone"
fi

report_checks "the window's keys"
