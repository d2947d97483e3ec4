#!/usr/bin/env bash
# The include arrows point down only: programs -> display -> services -> machine, and
# whatever shows or records the model (platform/, tools/) sits above them all. A folder
# may include its own headers and those of the folders it lists here, never more; SDL,
# Xlib, the terminal presenter's, the window's and the browser's headers stay in their
# own corners (the browser's module in web/ uses the browser's presenter, and the
# recorder's GIF timing, one header of tools/). The model includes no system header but
# the C++ library's and, in services/, the few of the host's files. It fails closed: a folder that holds sources and has no rule here fails.
#   layering_test.sh SOURCE_DIR
set -uo pipefail
cd "$1"
status=0

# folder | includes it may use, as an extended regular expression
rules=(
  "machine|machine/"
  "services|services/|machine/"
  "display|display/|services/|machine/"
  "korvan5|korvan5/|display/|services/|machine/"
  "korvan4|korvan4/|display/|services/|machine/"
  "platform|platform/|display/|services/|machine/|font_glyphs.inc"
  "platform/terminal|platform/|display/|services/|machine/"
  "platform/window|platform/|display/|services/|machine/|window_icons.inc"
  "platform/web|platform/|display/|services/|machine/"
  "platform/x11|platform/|display/|services/|machine/"
  "web|web/|platform/|korvan5/|korvan4/|display/|services/|machine/|tools/picture_times\\.h"
  "tools|tools/|platform/|display/|services/|machine/|korvan5/|korvan4/"
  "saver|saver/|platform/|display/|services/|machine/|korvan5/|korvan4/"
  "assets|assets/|tools/|platform/|display/|services/|machine/"
  "packaging|assets/|platform/|display/|services/|machine/"
  # The tests and benchmarks reach every layer and every corner.
  "tests|tests/|tools/|saver/|web/gif_encoder\\.h|platform/|korvan5/|korvan4/|display/|services/|machine/"
  "tests/fuzz|tests/|tools/|platform/|korvan5/|korvan4/|display/|services/|machine/"
  "tests/precision_rule|display/|services/|machine/"
  "bench|bench/|tools/|platform/|korvan5/|korvan4/|display/|services/|machine/"
  "web/tests|platform/|display/|services/|machine/"
)
# Folders whose files may include any corner's headers.
every_corner='^(tests|tests/fuzz|bench|web/tests)$'
# The system headers of the model: the C++ library's (<cstdint>, <vector>), and in
# services/ the host's files (data files and the wait for a readable pipe). Nothing of a
# terminal (<termios.h>), a window (SDL) or a browser (emscripten).
model='^(machine|services|display|korvan5|korvan4)$'
cxx_library='[a-z_]+'
services_system="$cxx_library|unistd\.h|fcntl\.h|poll\.h|sys/stat\.h"

check_folder() {
  local folder=$1 allowed=$2
  local files system
  system=$cxx_library
  [[ $folder == services ]] && system=$services_system
  files=$(find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
  for file in $files; do
    # The programs' main files start them on the platform: they are the executables.
    # So is the saver's, which chooses among the presenters as play.cpp does.
    case "$file" in korvan5/main.cpp|korvan4/main.cpp|platform/play.cpp|saver/saver.cpp) continue ;; esac
    while IFS= read -r line; do
      header=${line#*\"}
      header=${header%%\"*}
      # A header of the folder's own, named without its folder.
      [[ $header != */* && -f $folder/$header ]] && continue
      if ! [[ $header =~ ^($allowed) ]]; then
        echo "$file includes \"$header\", which $folder/ may not use"
        status=1
      fi
      [[ $folder =~ $every_corner ]] && continue
      case "$header" in
        platform/window/*) [[ $folder == platform/window ]] || { echo "$file includes the window's \"$header\""; status=1; } ;;
        platform/terminal/*) [[ $folder == platform/terminal ]] || { echo "$file includes the terminal's \"$header\""; status=1; } ;;
        platform/web/*) [[ $folder == platform/web || $folder == web ]] || { echo "$file includes the browser's \"$header\""; status=1; } ;;
      esac
    done < <(grep -E '^\s*#\s*include\s*"' "$file")
    while IFS= read -r line; do
      header=${line#*<}
      header=${header%%>*}
      if [[ $folder =~ $model ]] && ! [[ $header =~ ^($system)$ ]]; then
        echo "$file includes the system's <$header>, which the model ($folder/) may not use"
        status=1
      fi
      if [[ $header == SDL* && $folder != platform/window && ! $folder =~ $every_corner ]]; then
        echo "$file includes SDL, which only the window may use"
        status=1
      fi
    done < <(grep -E '^\s*#\s*include\s*<' "$file")
    if [[ $folder != platform/window && ! $folder =~ $every_corner ]] &&
      grep -qE '^\s*#\s*include\s*"SDL' "$file"; then
      echo "$file includes SDL, which only the window may use"
      status=1
    fi
    if [[ $folder != platform/x11 && ! $folder =~ $every_corner ]] && grep -qE '^\s*#\s*include\s*[<"]X11/' "$file"; then
      echo "$file includes Xlib, which only platform/x11/ may use"
      status=1
    fi
  done
}

declare -A ruled=()
for rule in "${rules[@]}"; do
  ruled[${rule%%|*}]=1
  check_folder "${rule%%|*}" "${rule#*|}"
done

# Every folder that holds C++ sources has its rule (build folders and the page's
# packages aside).
while IFS= read -r folder; do
  folder=${folder#./}
  if [[ -z ${ruled[$folder]:-} ]]; then
    echo "$folder/ holds sources but has no rule in tests/layering_test.sh: give it one"
    status=1
  fi
done < <(find . \( -name .git -o -name node_modules -o -path './build' -o -path './build-*' \
  -o -path './.*' \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.cc' \
  -o -name '*.hpp' -o -name '*.c' \) -printf '%h\n' | sort -u)

[ $status -eq 0 ] && echo "the include arrows point down"
exit $status
