#!/usr/bin/env bash
# korvan-saver in a real X server (Xvfb):
# - into a window the test made, as a screensaver hands one to its hack: at two moments
#   the window shows exactly korvan-record's frame at the virtual time the saver logged
#   for it; no top-level window of the saver's own appears; SIGTERM ends it within half a
#   second with status 0;
# - the loop: on data whose korvan4 run lasts a few seconds, the third pass opens on the
#   same frame as the first;
# - the kiosk ignores Esc, Ctrl+Q and the close button, and ends on its chord and on
#   SIGTERM.
#   saver_xvfb_test.sh KORVAN_SAVER KORVAN_RECORD WINDOW_FIXTURE FRAME_CHECK DATA_DIR
set -uo pipefail
saver=$(realpath "$1")
record=$(realpath "$2")
window_fixture=$(realpath "$3")
frame_check=$(realpath "$4")
data=$(realpath "$5")
source "$(dirname "$0")/xvfb_test_helpers.sh"
begin_xvfb_test
export HOME="$work/home"
mkdir -p "$HOME" "$work/empty"

top_level_windows() { xwininfo -root -children | awk '/^ +0x/ {print $1}' | sort; }

# A window of the test's own.
"$window_fixture" 640 480 >"$work/id" &
fixture_pid=$!
for _ in $(seq 50); do
  [ -s "$work/id" ] && break
  sleep 0.1
done
id=$(cat "$work/id")
[ -n "$id" ] || { echo "the test's window did not come"; exit 1; }
top_level_windows >"$work/before"

# Two moments of korvan4 on the bundled data: the landscape and the glint or scroller.
timeout 60 "$saver" -window-id "$id" --program korvan4 --data "$data" --log-frames \
  </dev/null >"$work/out" 2>"$work/log" &
program_pid=$!
for moment in 1 2; do
  sleep 2.5
  matched=
  for attempt in 1 2 3 4 5; do
    kill -STOP "$program_pid"
    xwd -id "$id" -silent >"$work/moment.xwd"
    hash=$("$frame_check" --hash "$work/moment.xwd")
    line=$(grep " hash $hash\$" "$work/log" | tail -n1)
    kill -CONT "$program_pid"
    # The window may show a frame drawn but not yet logged: look again a moment later.
    [ -n "$line" ] && { matched=$line; break; }
    sleep 0.05
  done
  if [ -z "$matched" ]; then
    fail "moment $moment: the window shows no frame the saver logged"
    continue
  fi
  at=$(sed -E 's/.*frame at ([0-9.]+) s.*/\1/' <<<"$matched")
  rm -rf "$work/frames"
  # Just after the refresh, before the next one (a refresh is 14 ms).
  until=$(awk -v t="$at" 'BEGIN { printf "%.9f", t + 0.000001 }')
  "$record" korvan4 --data "$data" --until "$until" --png "$work/frames" 2>/dev/null ||
    fail "korvan-record failed at $until s"
  last=$(ls "$work/frames"/*.png | tail -n1)
  "$frame_check" "$work/moment.xwd" "$last" >/dev/null ||
    fail "moment $moment: the window differs from korvan-record's frame at $at s"
  echo "moment $moment: the window shows the frame at $at s"
done
top_level_windows >"$work/during"
cmp -s "$work/before" "$work/during" || fail "a top-level window appeared: $(comm -13 "$work/before" "$work/during")"
grep -q "^korvan-saver: pass 1: korvan4 from 0.000000 s" "$work/log" || fail "no first pass logged"
started=$(date +%s%N)
kill -TERM "$program_pid"
wait_for_end
took=$((($(date +%s%N) - started) / 1000000))
[ "$status" = 0 ] || fail "after SIGTERM the saver ended with status $status"
[ "$took" -le 500 ] || fail "SIGTERM took $took ms to end the saver"
echo "SIGTERM ended the saver in $took ms"

# The loop, on data that korvan4 cannot read: its run lasts about 3.7 s.
timeout 60 "$saver" -window-id "$id" --program korvan4 --data "$work/empty" --log-frames \
  </dev/null >"$work/out" 2>"$work/log" &
program_pid=$!
for _ in $(seq 300); do
  grep -q "^korvan-saver: pass 4:" "$work/log" && break
  sleep 0.1
done
kill -TERM "$program_pid"
wait_for_end
first_frame() { awk -v pass="pass $1:" 'index($0, pass) { on = 1; next } on && /frame at/ { print; exit }' "$work/log"; }
one=$(first_frame 1)
three=$(first_frame 3)
[ -n "$one" ] && [ "$one" = "$three" ] || fail "the third pass opened on '$three', the first on '$one'"
grep -q "^korvan-saver: pass 3: korvan4 from 0.000000 s" "$work/log" || fail "no third pass"

# The kiosk: a window of its own, full screen.
start_kiosk() {
  (cd "$work" && exec timeout 60 "$saver" --kiosk --program korvan4 --data "$data" \
    </dev/null >"$work/out" 2>"$work/err") &
  program_pid=$!
  window=$(timeout 15 xdotool search --sync --name "^korvan-saver\$" 2>/dev/null | head -n1)
  [ -n "$window" ] || fail "the kiosk's window did not come"
}
start_kiosk
sleep 1
xdotool key --window "$window" Escape
xdotool key --window "$window" ctrl+q
"$window_fixture" close "$window"
sleep 1
kill -0 "$program_pid" 2>/dev/null || fail "the kiosk ended on Esc, Ctrl+Q or the close button"
xdotool key --window "$window" ctrl+alt+End
wait_for_end
[ "$status" = 0 ] || fail "the kiosk's chord ended it with status $status"
start_kiosk
sleep 1
kill -TERM "$program_pid"
wait_for_end
[ "$status" = 0 ] || fail "SIGTERM ended the kiosk with status $status"

kill "$fixture_pid" 2>/dev/null
report_checks "saver test"
