# Sourced by the shell tests under a virtual X server (the window's, and the terminal's
# xterm): failures counted, and an X server of the test's own.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Ends the test: status 1 after any failure.
report_checks() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "$1: all checks passed"
}

# Starts Xvfb (1024x768) on a display it picks itself, telling its number on a file
# descriptor; sets xvfb_pid for the caller to end it, and exports DISPLAY.
start_xvfb() {
  local folder=$1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$folder/display" 2>"$folder/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$folder/display" ] && break
    sleep 0.1
  done
  [ -s "$folder/display" ] || { echo "Xvfb did not start"; cat "$folder/xvfb.log"; exit 1; }
  export DISPLAY=":$(head -n1 "$folder/display")"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER KORVAN_PRESENTER
  # The X and OpenGL libraries keep allocations to the end of the process by design.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}

# Makes the test's work folder ($work) and starts its X server; at the end the program
# the test left running (program_pid), the X server and the folder go.
begin_xvfb_test() {
  work=$(mktemp -d)
  xvfb_pid=
  program_pid=
  trap end_xvfb_test EXIT
  start_xvfb "$work"
}
end_xvfb_test() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

# Waits up to ten seconds for the program the test started ($program_pid) to end; leaves
# its exit status in $status ("still running" when it had to be killed).
wait_for_end() {
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  status=0
  if kill -0 "$program_pid" 2>/dev/null; then
    kill -9 "$program_pid"
    status="still running"
  fi
  local code=0
  wait "$program_pid" 2>/dev/null || code=$?
  [ "$status" = 0 ] && status=$code
  program_pid=
}
