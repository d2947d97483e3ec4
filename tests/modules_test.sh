#!/usr/bin/env bash
# The libraries a run maps: SDL only when a window is tried, FFmpeg only for --video (the
# dynamic loader's own account, LD_DEBUG=files, of every library it loads, also those
# loaded at run time). Every function of ours that a module takes from its executable is
# exported there. A module hidden (KORVAN_MODULES naming a folder that does not exist):
# --video is refused with the reason and status 2, --gif is not touched.
#   modules_test.sh BUILD_DIR
set -uo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/xvfb_test_helpers.sh"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER KORVAN_PRESENTER KORVAN_MODULES
# The loader's account is lost under the sanitizers' own start-up; only leaks are off.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
data=$build/data

# ---- What each module takes from the executables that load it ---------------------------
ours='platform|services|machine|display|tools'
check_exports() {
  local module=$1 executable=$2 missing
  missing=$(comm -23 \
    <(nm -D --undefined-only "$module" | awk '{ print $2 }' | grep -E "$ours" | sort -u) \
    <(nm -D --defined-only "$executable" | awk '{ print $3 }' | sort -u) | c++filt)
  [ -z "$missing" ] || fail "$(basename "$executable") lacks what $(basename "$module") takes: $missing"
}
for executable in korvan4 korvan5 korvan-saver tests/window_fixture_program; do
  check_exports "$build/modules/korvan-window.so" "$build/$executable"
done
[ -f "$build/modules/korvan-video.so" ] && check_exports "$build/modules/korvan-video.so" "$build/korvan-record"

# ---- The libraries a run loads ----------------------------------------------------------
# loaded NAME COMMAND...: the files the loader mapped, in $work/NAME.
loaded() {
  local name=$1
  shift
  (cd "$data" && LD_DEBUG=files LD_DEBUG_OUTPUT="$work/$name" timeout 60 "$@" \
    </dev/null >"$work/$name.out" 2>"$work/$name.err")
  echo $? >"$work/$name.status"
  cat "$work/$name".* 2>/dev/null | grep -oE 'file=[^ ]+' | sort -u >"$work/$name.files"
}
maps() { grep -q "file=$2" "$work/$1.files"; }

loaded headless "$build/korvan4"
maps headless 'libc\.so' || fail "LD_DEBUG shows nothing of a headless run: $(head "$work/headless.files")"
maps headless 'libSDL2' && fail "a headless run of korvan4 loads SDL"
maps headless 'korvan-window' && fail "a headless run of korvan4 loads the window's module"
loaded none env KORVAN_PRESENTER=none DISPLAY=:0 "$build/korvan5"
maps none 'libSDL2' && fail "KORVAN_PRESENTER=none loads SDL"
# A display named: the window is tried, its module and SDL loaded (nothing answers there).
loaded tried env DISPLAY=/nonexistent/display "$build/korvan4"
maps tried 'libSDL2' || fail "a display named, but SDL was not loaded: $(cat "$work/tried.err")"

loaded gif "$build/korvan-record" korvan4 --data "$data" --gif "$work/run.gif" --until 2
[ "$(cat "$work/gif.status")" = 0 ] || fail "--gif: status $(cat "$work/gif.status"): $(cat "$work/gif.err")"
maps gif 'libav' && fail "a --gif run loads FFmpeg's libraries"
if [ -f "$build/modules/korvan-video.so" ]; then
  loaded video "$build/korvan-record" korvan4 --data "$data" --video "$work/run.mkv" --until 1 --size 320x240
  [ "$(cat "$work/video.status")" = 0 ] || fail "--video: status $(cat "$work/video.status"): $(cat "$work/video.err")"
  maps video 'libavcodec' || fail "a --video run did not load FFmpeg's libavcodec"
fi

# ---- Modules hidden ----------------------------------------------------------------------
hidden=$work/no-modules
status=0
(cd "$data" && KORVAN_MODULES=$hidden timeout 60 "$build/korvan-record" korvan4 --gif "$work/hidden.gif" \
  --video "$work/hidden.mp4" --until 1 </dev/null >"$work/out" 2>"$work/err") || status=$?
[ "$status" = 2 ] || fail "--video with the module hidden: status $status, not 2"
grep -qF "korvan-record: cannot write $work/hidden.mp4: video files need FFmpeg's libraries, and cannot load $hidden/korvan-video.so: no such file" "$work/err" ||
  fail "--video with the module hidden: the reason is not given: $(cat "$work/err")"
[ -e "$work/hidden.mp4" ] || [ -e "$work/hidden.gif" ] && fail "--video refused, but files were left"
status=0
(cd "$data" && KORVAN_MODULES=$hidden timeout 60 "$build/korvan-record" korvan4 --gif "$work/hidden.gif" \
  --until 1 </dev/null >"$work/out" 2>"$work/err") || status=$?
[ "$status" = 0 ] && [ -s "$work/hidden.gif" ] ||
  fail "--gif with the modules hidden: status $status: $(cat "$work/err")"

report_checks "modules"
