#!/usr/bin/env bash
# korvan-saver --terminal in a tmux pane, as tmux's lock-command or an idle terminal runs
# it: it plays full screen on the alternate screen; one key ends it with status 0 and the
# terminal given back (its modes, the normal screen, the cursor, automatic wrap).
#   saver_tmux_test.sh KORVAN_SAVER DATA_DIR
set -u
saver=$(realpath "$1")
data=$(realpath "$2")
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
work=$(mktemp -d)
socket="korvan-saver-test-$$"
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pane_flag() { tmux_ display -p -t test "#{$1}"; }
wait_for_flag() {
  for _ in $(seq 300); do
    [ "$(pane_flag "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "timed out waiting for $1 to be $2"
  return 1
}

tmux_ new-session -d -x 80 -y 24 -s test \
  "cd '$work' && stty -g >before && TERM=xterm-256color COLORTERM=truecolor '$saver' --terminal --data '$data'; echo \"status \$?\" >status; stty -g >after; sleep 600"
wait_for_flag alternate_on 1
[ "$(pane_flag cursor_flag)" = 0 ] || fail "the cursor shows while the saver plays"
sleep 1.5
# Still playing a second and a half later: no pass ends by itself in between.
[ -e "$work/status" ] && fail "the saver ended by itself: $(cat "$work/status")"
tmux_ send-keys -t test x
for _ in $(seq 100); do
  [ -s "$work/status" ] && break
  sleep 0.1
done
[ "$(cat "$work/status" 2>/dev/null)" = "status 0" ] || fail "a key ended it with '$(cat "$work/status" 2>/dev/null)'"
cmp -s "$work/before" "$work/after" || fail "terminal modes not restored"
[ "$(pane_flag alternate_on)" = 0 ] || fail "still on the alternate screen"
[ "$(pane_flag cursor_flag)" = 1 ] || fail "cursor still hidden"
[ "$(pane_flag wrap_flag)" = 1 ] || fail "automatic wrap not given back"
if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "saver terminal test: all checks passed"
