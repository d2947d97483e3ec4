#!/usr/bin/env bash
# The clip key in a real window (Xvfb), keys sent with xdotool: korvan4 with Esc typed
# during its scroller and the clip key a few seconds later writes an .mp4 into the videos
# folder (made when missing) and tells the korvan-record command that makes the same clip
# again, with the Esc in it; that command gives the same bytes. Without a korvan-record,
# and with a full disk (a file-size limit), the key says why, no partial file is left and
# the run goes on.
#   clip_xvfb_test.sh KORVAN4 DATA_DIR
set -uo pipefail
korvan4=$(realpath "$1")
data=$(realpath "$2")
source "$(dirname "$0")/xvfb_test_helpers.sh"
begin_xvfb_test
export HOME="$work/home"
mkdir -p "$HOME"
unset XDG_VIDEOS_DIR XDG_CONFIG_HOME KORVAN_CLIP_SECONDS

# Starts korvan4 (or the given copy of it) in the data folder, its standard error in
# $work/err, and waits for its window, whose id it leaves in $window.
start() {
  local program=$1
  : >"$work/err"
  (cd "$data" && exec timeout 60 "$program" </dev/null >/dev/null 2>"$work/err") &
  program_pid=$!
  window=$(timeout 15 xdotool search --sync --name "^korvan4" 2>/dev/null | head -n1)
  [ -n "$window" ] || fail "no window"
}
stop() {
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=
}
# Waits up to 20 s for a line of standard error that matches.
wait_for_line() {
  for _ in $(seq 200); do
    grep -q -- "$1" "$work/err" && return 0
    sleep 0.1
  done
  fail "no line '$1' on standard error: $(cat "$work/err")"
  return 1
}

start "$korvan4"
# Esc while the band scroller runs (the title names the chapter on view).
for _ in $(seq 100); do
  [[ $(xdotool getwindowname "$window" 2>/dev/null) == *"Band scroller"* ]] && break
  sleep 0.1
done
xdotool key --window "$window" Escape
sleep 2
xdotool key --window "$window" c
if wait_for_line "^Clip saved as "; then
  line=$(grep "^Clip saved as " "$work/err" | head -n1)
  file=$(sed -E 's/^Clip saved as (.*); made again by: .*/\1/' <<<"$line")
  command=$(sed -E 's/^.*; made again by: //' <<<"$line")
  [[ $file == "$HOME/Videos/korvan4-"*.mp4 ]] || fail "the clip is $file"
  [ -s "$file" ] || fail "no clip file $file"
  keys=$(grep -oE -- "--key [0-9.]+:[0-9,]+" <<<"$command")
  [[ $keys =~ ^--key\ [0-9]+\.[0-9]{9}:027$ ]] || fail "the command types '$keys', not one Esc"
  # The same clip again, from the command as told, into another file.
  again=${command% --video *}" --video $work/again.mp4"
  (cd "$work" && eval "$again" 2>/dev/null) || fail "the told command failed: $again"
  cmp -s "$file" "$work/again.mp4" || fail "the told command makes another clip"
fi
kill -0 "$program_pid" 2>/dev/null || fail "the run ended with the clip"
stop

# Without a korvan-record next to the program, on PATH or installed.
if [ ! -e /usr/bin/korvan-record ]; then
  mkdir -p "$work/alone"
  cp "$korvan4" "$work/alone/korvan4"
  # The copy finds its window module in the build it came from.
  KORVAN_MODULES="$(dirname "$korvan4")/modules" PATH=/usr/bin:/bin start "$work/alone/korvan4"
  sleep 1
  xdotool key --window "$window" c
  wait_for_line "^No clip: korvan-record is not next to this program"
  kill -0 "$program_pid" 2>/dev/null || fail "the run ended without korvan-record"
  stop
fi

# A full disk: the clip's file may not grow beyond 64 KB.
rm -rf "$HOME/Videos"
(ulimit -f 128 && start "$korvan4" && sleep 3 && xdotool key --window "$window" c &&
  wait_for_line "^No clip was made: .*File too large" &&
  { kill -0 "$program_pid" 2>/dev/null || fail "the run ended with the full disk"; }; stop;
  exit "$failures")
failures=$((failures + $?))
leftovers=$(find "$HOME/Videos" -type f 2>/dev/null)
[ -z "$leftovers" ] || fail "a full disk left $leftovers"

report_checks "clip test"
