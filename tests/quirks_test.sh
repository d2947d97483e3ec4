#!/usr/bin/env bash
# docs/quirks.md, the markers in the code and the tests in step: every entry names tests
# that exist (or says why none can pin it) and a file whose marker of the entry's kind
# (`// Kept:`, `// Mended:`, `// Host:`) starts a comment; every file with a marker is
# named by an entry; and no marker stands in the middle of a comment, where the grep of
# docs/quirks.md would miss it.
#   quirks_test.sh SOURCE_DIR
set -uo pipefail
cd "$1"
status=0
fail() {
  echo "$1"
  status=1
}

# The sources that may carry markers: every one outside the tests (and the build folders,
# the page's packages, hidden folders).
sources() {
  find . \( -name .git -o -name node_modules -o -path './build' -o -path './build-*' \
    -o -path './.*' -o -path './tests' -o -path './web/tests' \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.js' -o -name '*.mjs' \) -printf '%P\n' | sort
}
tests_sources() {
  find tests web/tests -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.mjs' \) | sort
}

# The markers: each at the start of a comment, never after other words of one.
marker='(Kept|Mended|Host):'
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  number=${rest%%:*}
  text=${rest#*:}
  if ! [[ $text =~ //\ $marker ]] || [[ $text =~ //.*[^[:space:]/].*$marker ]]; then
    fail "$file:$number: a marker in the middle of a comment; start a comment with it: $text"
  fi
done < <(sources | xargs grep -nE "\b$marker" /dev/null)

# The entries, one a line, each of its section's kind (or the kind it starts with).
kind=""
declare -A named_files=()
while IFS= read -r line; do
  case "$line" in
    "## Kept"*) kind=Kept ;;
    "## Mended"*) kind=Mended ;;
    "## About the host"*) kind=Host ;;
    "## New entries"*) kind="" ;;
  esac
  [[ $line == "- "* ]] || continue
  entry_kind=$kind
  [[ $line =~ ^-\ (Kept|Mended|Host): ]] && entry_kind=${BASH_REMATCH[1]}
  what=${line:2:60}
  if [[ -z $entry_kind ]]; then
    fail "docs/quirks.md: an entry of no kind (start it with Kept:, Mended: or Host:): $what"
    continue
  fi

  # The tests it names: Suite.Name for a unit test, a path for a script.
  tests=0
  for token in $(grep -oE '`[^`]+`' <<<"$line" | tr -d '`'); do
    if [[ $token =~ ^([A-Z][A-Za-z0-9]*)\.([A-Z][A-Za-z0-9_]*)$ ]]; then
      ((++tests))
      suite=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]}
      if ! tests_sources | xargs grep -qE "TEST(_F|_P)?\(\s*$suite,\s*$name\s*\)"; then
        fail "docs/quirks.md names the test $token, which no test file holds: $what"
      fi
    elif [[ $token =~ ^(tests|web/tests)/ ]]; then
      ((++tests))
      [[ -f $token ]] || fail "docs/quirks.md names the test $token, which does not exist: $what"
    fi
  done
  if ((tests == 0)) && ! [[ $line =~ Not\ pinned\ by\ a\ test:\ [a-z] ]]; then
    fail "docs/quirks.md: an entry that names no test and says not why (\"Not pinned by a test: ...\"): $what"
  fi

  # Its marker.
  if ! [[ $line =~ Marker:\ ([A-Za-z0-9_/.-]*[A-Za-z0-9_]) ]]; then
    fail "docs/quirks.md: an entry without its marker (\"Marker: FILE\"): $what"
    continue
  fi
  file=${BASH_REMATCH[1]}
  named_files[$file]=1
  if [[ ! -f $file ]]; then
    fail "docs/quirks.md names $file as a marker's place, which does not exist: $what"
  elif ! grep -qE "//\s*$entry_kind:" "$file"; then
    fail "docs/quirks.md: $file has no \"// $entry_kind:\" marker for the entry: $what"
  fi
done <docs/quirks.md

# Every file with a marker has its entry.
while IFS= read -r file; do
  [[ -n ${named_files[$file]:-} ]] ||
    fail "$file has a marker that no entry of docs/quirks.md names"
done < <(sources | xargs grep -lE "// $marker" /dev/null)

[ $status -eq 0 ] && echo "docs/quirks.md, the markers and the tests are in step"
exit $status
