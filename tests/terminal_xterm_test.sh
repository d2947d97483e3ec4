#!/usr/bin/env bash
# Sixel for real: xterm as a VT340 on a virtual X server shows the fixture's still picture
# in pixels, found by asking the terminal; a dump of the X screen must have the picture's
# colours at 4:3 where they belong. Then the picture goes on ending by SIGTERM.
#   terminal_xterm_test.sh FIXTURE_PROGRAM XWD_COLOURS
set -euo pipefail
fixture=$(realpath "$1")
check=$(realpath "$2")
source "$(dirname "$0")/xvfb_test_helpers.sh"
begin_xvfb_test

# The fixture on the terminal alone (no window), with the colours of a plain xterm: the
# sixel graphics are learnt from the terminal's answer, not from its name.
cat >"$work/run.sh" <<SCRIPT
cd '$work'
env -u DISPLAY -u COLORTERM TERM=xterm '$fixture' still 60 &
echo \$! >pid
wait \$!
echo \$? >status
SCRIPT
xterm -ti vt340 -bg black -fg grey -b 0 -bw 0 +sb -geometry 100x31+0+0 \
  -fa 'DejaVu Sans Mono' -fs 10 -e sh "$work/run.sh" 2>"$work/xterm.log" &
xterm_pid=$!

shown=0
for _ in $(seq 150); do
  sleep 0.2
  xwd -root -silent >"$work/screen.xwd" 2>/dev/null || continue
  if "$check" "$work/screen.xwd" >"$work/check.out" 2>&1; then shown=1; break; fi
done
cat "$work/check.out"
[ "$shown" = 1 ] || { echo "the sixel picture did not show"; exit 1; }

[ -s "$work/pid" ] && kill -TERM "$(cat "$work/pid")"
for _ in $(seq 100); do
  [ -s "$work/status" ] && break
  sleep 0.1
done
status=$(cat "$work/status" 2>/dev/null || echo none)
[ "$status" = 143 ] || { echo "after SIGTERM the fixture ended with status $status"; exit 1; }
wait "$xterm_pid" || true
echo "sixel in xterm: the picture showed"
