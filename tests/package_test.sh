#!/usr/bin/env bash
# The Debian package as a user gets it: made by cpack from the build, unpacked into a
# scratch root (dpkg -x: the machine's own packages are never touched), its files where
# its manual pages, menu entries and AppStream metadata say they are, each of those
# validated, and the installed korvan-record recording from the installed data.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# ---- The package --------------------------------------------------------------------
if ! "${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
deb=$(ls "$scratch"/out/*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
version=$(dpkg-parsechangelog -l "$source/packaging/changelog" -S Version)
[ "$(field Package)" = korvan ] || fail "package name '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version '$(field Version)', changelog '$version'"
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "${version%-*}" = "$project_version" ] ||
  fail "changelog version '$version' is not of the project's version '$project_version'"
# The dependencies come from the libraries the executables and the modules link, by
# shlibdeps (SDL2 and FFmpeg's through the modules).
for library in libc6 libstdc++6 libsdl2 libpng16 libgif7; do
  field Depends | grep -q "\b$library" || fail "Depends lacks $library: $(field Depends)"
done
if [ -f "$build/modules/korvan-video.so" ]; then
  field Depends | grep -q "\blibavcodec" || fail "Depends lacks libavcodec: $(field Depends)"
fi

root=$scratch/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
installed=$root$prefix
data=$installed/share/korvan/data

for program in korvan5 korvan4 korvan-record korvan-saver; do
  [ -x "$installed/bin/$program" ] || fail "no executable $prefix/bin/$program"
  file "$installed/bin/$program" | grep -q 'not stripped' && fail "$program is not stripped"
  said=$(timeout 10 "$installed/bin/$program" --version 2>&1 </dev/null)
  [ "$said" = "$program $project_version" ] ||
    fail "$program --version says '$said', not '$program $project_version'"
done
# --help says where the installed data is, so a user can cd there.
for program in korvan5 korvan4; do
  timeout 10 "$installed/bin/$program" --help </dev/null | grep -qF "$prefix/share/korvan/data" ||
    fail "$program --help does not name the installed data folder"
done
for name in ovntro1.pic ovntro.pic descene1.pic loading.pic korvan5.scr ice.map scape.pic \
  korvan4.txt later.pic; do
  cmp -s "$data/$name" "$build/data/$name" || fail "the installed data lacks $name"
done
[ -f "$installed/share/doc/korvan/changelog.Debian.gz" ] || fail "no changelog.Debian.gz"

# korvan-saver where Debian's XScreenSaver finds its hacks and their settings.
hack=$root$prefix/libexec/xscreensaver/korvan-saver
[ "$(readlink -f "$hack")" = "$(readlink -f "$installed/bin/korvan-saver")" ] ||
  fail "$prefix/libexec/xscreensaver/korvan-saver is not the installed korvan-saver"
settings=$installed/share/xscreensaver/config/korvan-saver.xml
if [ ! -f "$settings" ]; then
  fail "no $prefix/share/xscreensaver/config/korvan-saver.xml"
else
  report=$(xmllint --noout "$settings" 2>&1) || fail "korvan-saver.xml is not XML: $report"
  [ "$(xmllint --xpath 'string(/screensaver/@name)' "$settings")" = korvan-saver ] ||
    fail "korvan-saver.xml does not name the hack korvan-saver"
fi

# Every absolute path under the prefix that a shown page or a menu entry names must be
# in the package.
check_paths() {
  local what=$1 text=$2 path
  for path in $(grep -oE "$prefix/[A-Za-z0-9_./-]+[A-Za-z0-9_]" <<<"$text" | sort -u); do
    [ -e "$root$path" ] || fail "$what names $path, which the package does not hold"
  done
}

# ---- Manual pages: shown by man without a warning of groff -ww ---------------------------
for page in man6/korvan5.6 man6/korvan4.6 man1/korvan-record.1 man6/korvan-saver.6; do
  file=$installed/share/man/$page.gz
  [ -f "$file" ] || { fail "no manual page $page.gz"; continue; }
  shown=$(MANWIDTH=100 LC_ALL=C.UTF-8 man --warnings=w -l "$file" 2>"$scratch/man.err")
  [ -s "$scratch/man.err" ] && fail "man $page: $(cat "$scratch/man.err")"
  program=$(basename "${page%.*}")
  grep -q "^NAME" <<<"$shown" && grep -q "^ *$program " <<<"$shown" ||
    fail "man $page shows no NAME of $program"
  for section in SYNOPSIS DESCRIPTION OPTIONS KEYS FILES "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$shown" || fail "man $page has no $section"
  done
  check_paths "man $page" "$shown"
done

# ---- Menu entries -----------------------------------------------------------------------
entries=("$installed"/share/applications/*.desktop)
[ ${#entries[@]} -eq 2 ] || fail "want two menu entries, found ${#entries[@]}"
entry_value() { sed -n "s/^$2=//p" "$1"; }
for entry in "${entries[@]}"; do
  name=$(basename "$entry")
  report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] ||
    fail "desktop-file-validate $name: $report"
  exec_path=$(entry_value "$entry" Exec)
  [ -x "$root$exec_path" ] || fail "$name starts $exec_path, which the package does not hold"
  # The programs read their files from the current folder: the entry starts them there.
  [ "$(entry_value "$entry" Path)" = "$prefix/share/korvan/data" ] ||
    fail "$name starts in '$(entry_value "$entry" Path)'"
  check_paths "$name" "$(cat "$entry")"
  # The windows' class, which docks match to the entry for its icon.
  [ "$(entry_value "$entry" StartupWMClass)" = "$(basename "$exec_path")" ] ||
    fail "$name names the window class '$(entry_value "$entry" StartupWMClass)'"
  icon=$(entry_value "$entry" Icon)
  for size in 16 22 24 32 48 64 128 256 512; do
    png=$installed/share/icons/hicolor/${size}x${size}/apps/$icon.png
    file "$png" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" ||
      fail "$name: no ${size}x$size icon $icon.png"
  done
done

# ---- AppStream --------------------------------------------------------------------------
components=("$installed"/share/metainfo/*.metainfo.xml)
[ ${#components[@]} -eq 2 ] || fail "want two AppStream components, found ${#components[@]}"
for component in "${components[@]}"; do
  name=$(basename "$component")
  report=$(appstreamcli validate --no-net --pedantic "$component" 2>&1) ||
    fail "appstreamcli validate $name: $report"
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$component")
  [ "$name" = "$id.metainfo.xml" ] || fail "$name holds the component $id"
  launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$component")
  [ -f "$installed/share/applications/$launchable" ] || fail "$name launches $launchable, not installed"
  # The screenshots are the bundled captures of the checkout's docs/.
  for image in $(sed -n 's:.*<image>\(.*\)</image>.*:\1:p' "$component"); do
    [ -f "$source/docs/${image##*/docs/}" ] || fail "$name shows $image, not in docs/"
  done
done

# ---- The installed korvan-record on the installed data ------------------------------------
gif=$scratch/korvan4.gif
if ! (cd "$scratch" && "$installed/bin/korvan-record" korvan4 --data "$data" --until 2 \
  --size 320x240 --gif "$gif" >"$scratch/record.out" 2>&1); then
  fail "the installed korvan-record: $(cat "$scratch/record.out")"
fi
[ "$(head -c 6 "$gif" 2>/dev/null)" = GIF89a ] || fail "no GIF recorded"
[ "$(stat -c %s "$gif" 2>/dev/null || echo 0)" -gt 10000 ] || fail "the GIF is nearly empty"

# ---- The installed programs typed in a folder without data -------------------------------
# No display and standard output a file: the run is unseen, and plays the installed data.
bare=$scratch/bare
mkdir -p "$bare"
shown_data=$(realpath "$data")
for program in korvan5 korvan4; do
  (cd "$bare" && env -u DISPLAY -u WAYLAND_DISPLAY -u KORVAN_PRESENTER timeout 60 \
    "$installed/bin/$program" </dev/null >"$scratch/$program.out" 2>"$scratch/$program.err") ||
    fail "$program in a folder without data: exit status $?: $(cat "$scratch/$program.err")"
  grep -qxF "$program: no data files in $(realpath "$bare"); playing the bundled data in $shown_data" \
    "$scratch/$program.err" || fail "$program in a folder without data says: $(cat "$scratch/$program.err")"
done
# Its own end, not the report of a missing file: the run prints nothing.
for program in korvan5 korvan4; do
  [ ! -s "$scratch/$program.out" ] ||
    fail "$program in a folder without data printed: $(head -c 200 "$scratch/$program.out")"
done
# A copy of the data that lacks one file: the program plays it as its rules say (korvan5
# reports the missing picture), and the line names the file and the bundled data.
partial=$scratch/partial
cp -r "$data" "$partial" && rm "$partial/descene1.pic"
(cd "$partial" && env -u DISPLAY -u WAYLAND_DISPLAY -u KORVAN_PRESENTER timeout 60 \
  "$installed/bin/korvan5" </dev/null >"$scratch/partial.out" 2>"$scratch/partial.err") ||
  fail "korvan5 in a partial copy: exit status $?"
grep -qxF "korvan5: $(realpath "$partial") lacks descene1.pic; the bundled data files are in $shown_data" \
  "$scratch/partial.err" || fail "korvan5 in a partial copy says: $(cat "$scratch/partial.err")"
grep -q "^File not found in module KORVAN5 " <(tr -d '\r' <"$scratch/partial.out") ||
  fail "korvan5 in a partial copy did not report the missing picture: $(cat "$scratch/partial.out")"

# ---- The modules: installed beside the libraries, found by the installed executables -----
# The unpacked executables lie outside the build folder: only the installed modules serve.
modules=$installed/$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")/korvan
[ -f "$modules/korvan-window.so" ] || fail "no window module in ${modules#"$root"}"
said=$(cd "$scratch" && DISPLAY=/nonexistent/display KORVAN_PRESENTER=window timeout 10 \
  "$installed/bin/korvan4" </dev/null 2>&1)
grep -q "cannot load" <<<"$said" && fail "the installed korvan4 does not load its window module: $said"
grep -q "no window can be opened" <<<"$said" || fail "the installed korvan4 tried no window: $said"
if [ -f "$build/modules/korvan-video.so" ]; then
  [ -f "$modules/korvan-video.so" ] || fail "no video module in ${modules#"$root"}"
  (cd "$scratch" && "$installed/bin/korvan-record" korvan4 --data "$data" --until 1 \
    --size 320x240 --video "$scratch/korvan4.mp4" >"$scratch/record.out" 2>&1) ||
    fail "the installed korvan-record makes no video: $(cat "$scratch/record.out")"
fi

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "the package installs $(dpkg-deb -c "$deb" | wc -l) entries, all where its pages say"
