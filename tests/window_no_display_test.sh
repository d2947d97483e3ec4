#!/usr/bin/env bash
# The choice of presenter where no window can be had: DISPLAY naming an X server that is
# not there falls back to the terminal in a tmux pane, and to no presenter with one line
# on standard error when standard output is a file; neither hangs. A presenter forced
# with KORVAN_PRESENTER that cannot be had ends with status 2 and says why.
#   window_no_display_test.sh FIXTURE_PROGRAM KORVAN4 DATA_DIR
set -uo pipefail
fixture=$(realpath "$1")
korvan4=$(realpath "$2")
data=$(realpath "$3")
work=$(mktemp -d)
socket="korvan-no-display-test-$$"
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/xvfb_test_helpers.sh"
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER KORVAN_PRESENTER
export HOME="$work"
# SDL starts its message-bus connection on every start of its video, and libdbus keeps
# what it allocated to the end of the process by design.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A display number that no X server serves: no socket file, no abstract socket, no lock.
for n in $(seq 97 400); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
  break
done
absent=":$n"

# Every run has a hard limit; status 124 is a hang.
limit=20

# ---- Standard output a file: one line on standard error, status 0 ----------------------
# Also with standard input closed, as a job started without one has it.
for input in /dev/null closed; do
  status=0
  if [ "$input" = closed ]; then
    (cd "$data" && DISPLAY=$absent timeout $limit "$korvan4" <&- >"$work/out" 2>"$work/err") ||
      status=$?
  else
    (cd "$data" && DISPLAY=$absent timeout $limit "$korvan4" </dev/null >"$work/out" 2>"$work/err") ||
      status=$?
  fi
  [ "$status" = 124 ] && fail "stdin $input, output a file: the run hung"
  [ "$status" = 0 ] || fail "stdin $input, output a file: exit status $status, not 0"
  [ "$(wc -l <"$work/err")" = 1 ] || fail "stdin $input, output a file: not one line: $(cat "$work/err")"
  grep -q "^korvan4: nothing shows this run (no window: no X server answers on DISPLAY=$absent; no terminal: standard output is not a terminal)" "$work/err" ||
    fail "stdin $input, output a file: the line does not say why: $(cat "$work/err")"
  grep -q "korvan-record korvan4" "$work/err" ||
    fail "stdin $input, output a file: the line does not say how to record the run"
done

# ---- --help and --version are the only arguments; any other is ignored -----------------
status=0
"$korvan4" --help >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] || fail "--help: exit status $status"
grep -q "^Usage: korvan4 \[--start SECONDS\] \[--help | --version\]$" "$work/out" || fail "--help: no usage line"
grep -q "Ctrl+Q" "$work/out" || fail "--help: the quit key is not listed"
[ "$("$korvan4" --version)" = "$(head -n1 "$work/out")" ] || fail "--version: not the name and version"
status=0
(cd "$data" && DISPLAY=$absent timeout $limit "$korvan4" --fast -x </dev/null >"$work/out" 2>"$work/err") ||
  status=$?
[ "$status" = 0 ] && grep -q "nothing shows this run" "$work/err" || fail "other arguments: not ignored"

# ---- A forced presenter that cannot be had, or a bad setting: status 2 and why ----------
# Each case: environment | the message's beginning (a presenter added is one more word
# before none).
while IFS='|' read -r environment message; do
  status=0
  (cd "$data" && env $environment timeout $limit "$korvan4" </dev/null >"$work/out" 2>"$work/err") ||
    status=$?
  [ "$status" = 2 ] || fail "$environment: exit status $status, not 2"
  grep -qF "$message" "$work/err" || fail "$environment: no message '$message': $(cat "$work/err")"
  [ -s "$work/out" ] && fail "$environment: the program ran"
done <<EOF
KORVAN_PRESENTER=window DISPLAY=$absent|korvan4: KORVAN_PRESENTER=window, but no window can be opened: no X server answers on DISPLAY=$absent
-u DISPLAY KORVAN_PRESENTER=window|korvan4: KORVAN_PRESENTER=window, but no window can be opened: neither DISPLAY nor WAYLAND_DISPLAY is set
KORVAN_PRESENTER=window SDL_VIDEODRIVER=offscreen DISPLAY=$absent|SDL_VIDEODRIVER=offscreen names no driver that shows a window
KORVAN_PRESENTER=terminal|korvan4: KORVAN_PRESENTER=terminal, but the terminal cannot show the run: standard output is not a terminal
KORVAN_PRESENTER=fish|korvan4: KORVAN_PRESENTER=fish is none of window, terminal,
KORVAN_TERMINAL_GRAPHICS=bogus|korvan4: KORVAN_TERMINAL_GRAPHICS is 'bogus'; it can be sixel,
KORVAN_TERMINAL_SHAPES=bogus|korvan4: KORVAN_TERMINAL_SHAPES is 'bogus'; it can be quadrants,
EOF

# Forced to none: no presenter and not a word about it.
status=0
(cd "$data" && DISPLAY=$absent KORVAN_PRESENTER=none timeout $limit "$korvan4" </dev/null \
  >"$work/out" 2>"$work/err") || status=$?
[ "$status" = 0 ] || fail "KORVAN_PRESENTER=none: exit status $status, not 0"
[ -s "$work/err" ] && fail "KORVAN_PRESENTER=none: wrote to standard error: $(cat "$work/err")"

# ---- In a terminal: the terminal shows the run ------------------------------------------
# --foreground: the program must stay in the pane's foreground process group to set the
# terminal's modes (timeout in a group of its own would have it stopped by SIGTTOU).
tmux_ new-session -d -x 100 -y 30 -s test \
  "cd '$work' && DISPLAY=$absent timeout --foreground $limit '$fixture' text; echo \"status \$?\"; sleep 600"
for _ in $(seq $((limit * 10 + 50))); do
  tmux_ capture-pane -t test -p | grep -q "^status " && break
  sleep 0.1
done
pane=$(tmux_ capture-pane -t test -p)
grep -q "^status 124$" <<<"$pane" && fail "terminal: the run hung"
grep -q "^status 0$" <<<"$pane" || fail "terminal: did not end with status 0: $pane"
# The line's end is not the point (a blank end may stay), its text is.
grep -qF "Fixture text left on the screen" <<<"$pane" ||
  fail "terminal: the run was not shown in the terminal: $pane"

# ---- The window's module hidden: the terminal shows the run, and a line says why -------
tmux_ kill-session -t test
tmux_ new-session -d -x 100 -y 30 -s test \
  "cd '$work' && DISPLAY=$absent KORVAN_MODULES='$work/no-modules' timeout --foreground $limit '$fixture' text 2>'$work/hidden.err'; echo \"status \$?\"; sleep 600"
for _ in $(seq $((limit * 10 + 50))); do
  tmux_ capture-pane -t test -p | grep -q "^status " && break
  sleep 0.1
done
pane=$(tmux_ capture-pane -t test -p)
grep -q "^status 0$" <<<"$pane" || fail "module hidden: did not end with status 0: $pane"
grep -qF "Fixture text left on the screen" <<<"$pane" ||
  fail "module hidden: the run was not shown in the terminal: $pane"
grep -qF "no window (cannot load $work/no-modules/korvan-window.so: no such file): shown in the terminal" \
  "$work/hidden.err" || fail "module hidden: no line says why: $(cat "$work/hidden.err")"

report_checks "no display"
