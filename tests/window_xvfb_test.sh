#!/usr/bin/env bash
# The window in Xvfb: the fixture program's still picture must be on the X screen at 4:3
# in its own colours and stay there after the program's end until a key (here Ctrl+C in
# the terminal), and the program must end with status 0, closing its window.
#   window_xvfb_test.sh FIXTURE_PROGRAM XWD_COLOURS
set -euo pipefail
fixture=$1
check=$2
source "$(dirname "$0")/xvfb_test_helpers.sh"
begin_xvfb_test

# timeout passes Ctrl+C's signal on to the program.
(cd "$work" && HOME="$work" exec timeout 30 "$fixture" still </dev/null >"$work/out" 2>"$work/err") &
program=$!
sleep 1.5
xwd -root -silent >"$work/screen.xwd"
"$check" "$work/screen.xwd"
# The picture lasts about three seconds; after the end it stays on view.
sleep 3
xwd -root -silent >"$work/after.xwd"
"$check" "$work/after.xwd" || { echo "the last picture did not stay after the end"; exit 1; }
kill -0 "$program" 2>/dev/null || { echo "the program ended without a key"; exit 1; }
kill -INT "$program"
status=0
wait "$program" || status=$?
[ "$status" = 0 ] || { echo "the program ended with status $status"; cat "$work/err"; exit 1; }

# A text screen stays on view after the end until a key or the close button; Ctrl+C in
# the terminal ends it too, with status 0.
cd "$work"
HOME="$work" "$fixture" text </dev/null >"$work/out" 2>"$work/err" &
fixture_pid=$!
sleep 1.5
xwd -root -silent >"$work/text.xwd"
"$check" "$work/text.xwd" text
kill -0 "$fixture_pid" 2>/dev/null || { echo "the text screen was not kept on view"; exit 1; }
kill -INT "$fixture_pid"
status=0
wait "$fixture_pid" || status=$?
[ "$status" = 0 ] || { echo "after Ctrl+C the program ended with status $status"; cat "$work/err"; exit 1; }
echo "window test passed"
