#!/usr/bin/env bash
# The include arrows point down only: programs -> display -> services -> machine, and
# whatever shows or records the model (platform/, tools/) sits above them all. A folder
# may include its own headers and those of the folders it lists here, never more; SDL,
# Xlib, the terminal presenter's, the window's and the browser's headers stay in their
# own corners (the browser's module in web/ uses the browser's presenter).
#   layering_test.sh SOURCE_DIR
set -uo pipefail
cd "$1"
status=0

# folder (or file pattern) | includes it may use, as an extended regular expression
rules=(
  "machine|machine/"
  "services|services/|machine/"
  "display|display/|services/|machine/"
  "korvan5|korvan5/|display/|services/|machine/"
  "korvan4|korvan4/|display/|services/|machine/"
  "platform|platform/|display/|services/|machine/|font_glyphs.inc"
  "platform/terminal|platform/|display/|services/|machine/"
  "platform/window|platform/|display/|services/|machine/"
  "platform/web|platform/|display/|services/|machine/"
  "platform/x11|platform/|display/|services/|machine/"
  "web|platform/|korvan5/|korvan4/|display/|services/|machine/"
  "tools|tools/|platform/|display/|services/|machine/|korvan5/|korvan4/"
  "saver|saver/|platform/|display/|services/|machine/|korvan5/|korvan4/"
  "assets|assets/|tools/|platform/|display/|services/|machine/"
  "packaging|assets/|platform/|display/|services/|machine/"
)

check_folder() {
  local folder=$1 allowed=$2
  local files
  files=$(find "$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
  for file in $files; do
    # The programs' main files start them on the platform: they are the executables.
    # So is the saver's, which chooses among the presenters as play.cpp does.
    case "$file" in korvan5/main.cpp|korvan4/main.cpp|platform/play.cpp|saver/saver.cpp) continue ;; esac
    while IFS= read -r line; do
      header=${line#*\"}
      header=${header%%\"*}
      if ! [[ $header =~ ^($allowed) ]]; then
        echo "$file includes \"$header\", which $folder/ may not use"
        status=1
      fi
      case "$header" in
        platform/window/*) [[ $folder == platform/window ]] || { echo "$file includes the window's \"$header\""; status=1; } ;;
        platform/terminal/*) [[ $folder == platform/terminal ]] || { echo "$file includes the terminal's \"$header\""; status=1; } ;;
        platform/web/*) [[ $folder == platform/web || $folder == web ]] || { echo "$file includes the browser's \"$header\""; status=1; } ;;
      esac
    done < <(grep -E '^\s*#\s*include\s*"' "$file")
    if [[ $folder != platform/window ]] && grep -qE '^\s*#\s*include\s*[<"]SDL' "$file"; then
      echo "$file includes SDL, which only the window may use"
      status=1
    fi
    if [[ $folder != platform/x11 ]] && grep -qE '^\s*#\s*include\s*[<"]X11/' "$file"; then
      echo "$file includes Xlib, which only platform/x11/ may use"
      status=1
    fi
  done
}

for rule in "${rules[@]}"; do
  check_folder "${rule%%|*}" "${rule#*|}"
done
[ $status -eq 0 ] && echo "the include arrows point down"
exit $status
