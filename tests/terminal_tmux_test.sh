#!/usr/bin/env bash
# Runs programs on the terminal inside a detached tmux pane and reads the pane back:
# the cells of a known picture in 24-bit, 256 and 16 colours, none for TERM=dumb, keys
# from the terminal, the quit and pause keys, large text that can be read back, the text
# left on the normal screen after the end, the error report, and the terminal given back
# after Ctrl+C, Ctrl+Q, SIGTERM and SIGHUP; korvan5's farewell left after its end, and its
# error report readable on the bottom rows while it waits.
#   terminal_tmux_test.sh FIXTURE_PROGRAM READER [KORVAN4 [KORVAN5]]
set -eu
fixture_program=$(realpath "$1")
reader=$(realpath "$2")
korvan4=${3:+$(realpath "$3")}
korvan5=${4:+$(realpath "$4")}
export LC_ALL=C.UTF-8
# The programs must find no display to open a window on.
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d)
# Every pane gets a server of its own on a socket of its own: a server told to stop may
# still be going when the next one would start, and a client that reaches the old
# server's socket then fails with "server exited unexpectedly".
panes=0
socket="korvan-terminal-test-$$-$panes"
tmux_() { tmux -u -L "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---- Fixture data -------------------------------------------------------------------
repeat_byte() { head -c "$2" /dev/zero | tr '\0' "$1"; }
# A mode-13 picture file: the 7-byte header, then 64000 attributes. Rows 0-109 are red (4)
# left and green (2) right, rows 110-199 blue (1) left and white (15) right.
picture() {
  printf '\375\000\240\000\000\000\372'
  local top bottom
  top=$(repeat_byte '\004' 160; repeat_byte '\002' 160)
  bottom=$(repeat_byte '\001' 160; repeat_byte '\017' 160)
  for _ in $(seq 110); do printf '%s' "$top"; done
  for _ in $(seq 90); do printf '%s' "$bottom"; done
}
picture >"$work/fixture.pic"
[ "$(stat -c %s "$work/fixture.pic")" -eq 64007 ] || { echo "fixture picture broken" >&2; exit 1; }
# Small data for korvan4: a black palette map, the fixture picture twice, one column of
# scroller data.
for _ in $(seq 255); do printf '0,0,0\r\n'; done >"$work/ice.map"
cp "$work/fixture.pic" "$work/scape.pic"
cp "$work/fixture.pic" "$work/later.pic"
for n in $(seq 12); do printf '%d\r\n' "$n"; done >"$work/korvan4.txt"

# ---- The pane -------------------------------------------------------------------------
# Runs a command in a fresh pane (100x30 unless a size is given) from the work folder (or
# the folder given after the size),
# with the terminal's colours said explicitly (tmux sets a TERM of its own; 24-bit colour
# unless "terms" gives others). The shell around it records the terminal modes before and
# after, and the exit status; the pane stays afterwards.
terms="TERM=xterm-256color COLORTERM=truecolor"
start_pane() {
  local width=${2:-100} height=${3:-30} folder=${4:-$work}
  tmux_ kill-server 2>/dev/null || true
  panes=$((panes + 1))
  socket="korvan-terminal-test-$$-$panes"
  rm -f "$work/before" "$work/after" "$work/pid"
  tmux_ new-session -d -x "$width" -y "$height" -s test \
    "cd '$folder' && stty -g >'$work/before' && env -u COLORTERM $terms sh -c 'echo \$\$ >\"$work/pid\"; exec $1'; echo \"status \$?\"; stty -g >'$work/after'; sleep 600"
}

pane_text() { tmux_ capture-pane -t test -p; }
pane_cells() { tmux_ capture-pane -t test -p -e -N; }
pane_flag() { tmux_ display -p -t test "#{$1}"; }

# Waits until the pane's text (or with --cells its escape form) matches a pattern.
wait_for() {
  local capture=pane_text
  if [ "$1" = --cells ]; then capture=pane_cells; shift; fi
  for _ in $(seq 300); do
    if $capture | grep -q -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for '$1'"
  pane_text >&2
  return 1
}

# Waits until a cell matches a pattern (as expect_cell takes it).
wait_for_cell() {
  for _ in $(seq 300); do
    # shellcheck disable=SC2053
    [[ $(cell "$1" "$2") == $3 ]] && return 0
    sleep 0.1
  done
  fail "timed out waiting for cell $1,$2 to be '$3' (it is '$(cell "$1" "$2")')"
  return 1
}

# Waits until a flag of the pane has a value.
wait_for_flag() {
  for _ in $(seq 300); do
    [ "$(pane_flag "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  fail "timed out waiting for $1 to be $2"
  return 1
}

# The last "tick N" the clock fixture shows.
last_tick() { pane_text | awk '$1 == "tick" { t = $2 } END { print t }'; }

# The cell at a 0-based row and column of the pane as "foreground|background|character":
# colours as r;g;b, or as 5;N and the SGR number for palette colours, from the pane's
# escape form; the upper half block as '#', the lower half block as '_'. The escape form
# sends only changes of colour, also from one line to the next.
cell() {
  local cells
  cells=$(pane_cells)
  printf '%s\n' "$cells" | sed 's/\xe2\x96\x80/#/g; s/\xe2\x96\x84/_/g' | awk -v want_row="$1" -v want="$2" '
    BEGIN { fg = "default"; bg = "default" }
    {
      column = 0; line = $0
      while (length(line) > 0) {
        if (substr(line, 1, 2) == "\033[") {
          end = index(line, "m")
          n = split(substr(line, 3, end - 3), p, ";")
          for (i = 1; i <= n; i++) {
            if (p[i] == 38 && p[i + 1] == 2) { fg = p[i + 2] ";" p[i + 3] ";" p[i + 4]; i += 4 }
            else if (p[i] == 48 && p[i + 1] == 2) { bg = p[i + 2] ";" p[i + 3] ";" p[i + 4]; i += 4 }
            else if (p[i] == 38 && p[i + 1] == 5) { fg = "5;" p[i + 2]; i += 2 }
            else if (p[i] == 48 && p[i + 1] == 5) { bg = "5;" p[i + 2]; i += 2 }
            else if ((p[i] >= 30 && p[i] <= 37) || (p[i] >= 90 && p[i] <= 97)) fg = p[i]
            else if ((p[i] >= 40 && p[i] <= 47) || (p[i] >= 100 && p[i] <= 107)) bg = p[i]
            else if (p[i] == 39) fg = "default"
            else if (p[i] == 49) bg = "default"
            else if (p[i] == 0 || p[i] == "") { fg = "default"; bg = "default" }
          }
          line = substr(line, end + 1)
          continue
        }
        if (NR - 1 == want_row && column == want) found = fg "|" bg "|" substr(line, 1, 1)
        column++
        line = substr(line, 2)
      }
    }
    END { print (found == "" ? "none" : found) }'
}

expect_cell() {
  local got
  got=$(cell "$1" "$2")
  # shellcheck disable=SC2053
  [[ $got == $3 ]] || fail "cell $1,$2 is '$got', expected '$3'"
}

expect_given_back() {
  local what=$1 status=$2
  wait_for "^status " || return 0
  pane_text | grep -q "^status $status\$" || fail "$what: exit status is not $status"
  cmp -s "$work/before" "$work/after" || fail "$what: terminal modes not restored"
  [ "$(pane_flag alternate_on)" = 0 ] || fail "$what: still on the alternate screen"
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "$what: cursor still hidden"
  [ "$(pane_flag wrap_flag)" = 1 ] || fail "$what: automatic wrap not given back"
}

red='170;0;0' green='0;170;0' blue='0;0;170' white='255;255;255' black='0;0;0'

# ---- A known picture in cells ----------------------------------------------------------
# 100x30 cells hold the 4:3 picture in 80x30 cells from column 10, two small pixels down
# each cell: picture row 110 starts small pixel row 33, the lower half of cell row 16.
start_pane "'$fixture_program' picture"
if wait_for --cells "48;2;$red"; then
  [ "$(pane_flag alternate_on)" = 1 ] || fail "picture: not on the alternate screen"
  [ "$(pane_flag cursor_flag)" = 0 ] || fail "picture: cursor not hidden"
  expect_cell 5 9 "*|$black|*"
  expect_cell 5 10 "*|$red|*"
  expect_cell 5 49 "*|$red|*"
  expect_cell 5 50 "*|$green|*"
  expect_cell 5 89 "*|$green|*"
  expect_cell 5 90 "*|$black|*"
  expect_cell 16 20 "$blue|$red|_"
  expect_cell 16 70 "$white|$green|_"
  expect_cell 25 20 "*|$blue|*"
  expect_cell 29 70 "*|$white|*"
  # Wider by 20 columns: the picture moves 10 columns to the right.
  tmux_ resize-window -t test -x 120 -y 30
  wait_for_cell 5 19 "*|$black|*" || true
  expect_cell 5 20 "*|$red|*"
  expect_cell 16 30 "$blue|$red|_"
  expect_cell 5 99 "*|$green|*"
  expect_cell 5 100 "*|$black|*"
fi
# The key n leads to two text lines, which stay on the normal screen after the end.
tmux_ send-keys -t test n
expect_given_back "picture" 0
pane_text | grep -q "^Fixture text left on the screen$" || fail "picture: text not left after the end"
pane_text | grep -q "^░▒▓█ second line$" || fail "picture: shade characters not left"

# ---- The picture in 256 and in 16 colours, and none where the terminal has none -------
for case in "TERM=xterm-256color|5;124|5;34|5;19" "TERM=xterm|41|42|44" "TERM=linux|41|42|44"; do
  IFS='|' read -r terms red_bg green_bg blue_bg <<<"$case"
  start_pane "'$fixture_program' picture"
  if wait_for_cell 5 20 "*|$red_bg|*"; then
    expect_cell 5 70 "*|$green_bg|*"
    expect_cell 25 20 "*|$blue_bg|*"
    if pane_cells | grep -q '[34]8;2;'; then fail "$terms: 24-bit colours sent"; fi
  fi
  tmux_ send-keys -t test n
  expect_given_back "$terms" 0
done
# Without colour there is no presenter: korvan4 on its small data runs to its end unseen.
# TERM's word comes first, whatever COLORTERM says.
for terms in "TERM=dumb" "TERM=vt100" "TERM=dumb COLORTERM=truecolor"; do
  [ -n "$korvan4" ] || break
  start_pane "'$korvan4'"
  wait_for "^status " || true
  pane_text | grep -q "^status 0$" || fail "$terms: exit status is not 0"
  pane_text | tr -d '\n' | grep -qF "this terminal (${terms%% *}) shows no colour" ||
    fail "$terms: no line says why nothing is shown"
  pane_text | tr -d '\n' | grep -qF "another TERM" || fail "$terms: the line says not what to do"
  if pane_cells | grep -q $'\x1b\\['; then fail "$terms: escape sequences written"; fi
done
terms="TERM=xterm-256color COLORTERM=truecolor"

# ---- Large text read back from the cells ---------------------------------------------
# At 120x40 the fixture text can be told from the other one by looking at the cells.
for which in 0 1; do
  start_pane "'$fixture_program' text $which" 120 40
  if wait_for --cells "38;2;255;255;85"; then
    sleep 0.3  # the first frame may still be coming in
    tmux_ capture-pane -t test -p -e >"$work/text.ans"
    read -r seen likeness_0 likeness_1 < <("$reader" "$work/text.ans" 120 40)
    [ "$seen" = "$which" ] || fail "text $which read back as text $seen ($likeness_0 / $likeness_1)"
  fi
  tmux_ send-keys -t test n
  expect_given_back "text $which" 0
done

# ---- The quit and pause keys ---------------------------------------------------------
start_pane "'$fixture_program' clock"
if wait_for " tick 3$"; then
  tmux_ send-keys -t test C-p
  wait_for "Paused" || true
  paused_at=$(last_tick)
  tmux_ send-keys -t test a
  sleep 1
  [ "$(last_tick)" = "$paused_at" ] || fail "pause: the clock went on while paused"
  tmux_ send-keys -t test C-p
  wait_for " tick $((paused_at + 3))$" || true
  if pane_text | grep -q "Paused"; then fail "pause: the pause line stayed"; fi
  if pane_text | grep -q "^key 61"; then fail "pause: a key typed while paused reached the program"; fi
  tmux_ send-keys -t test C-q
fi
expect_given_back "Ctrl+Q" 0

# ---- Ctrl+Z gives the terminal back and stops; fg goes on where the run stood ----------
# Typed at a shell with job control, as a user does: the job stops, `fg` continues it.
# (While it is stopped the shell has the terminal's modes as its own line editor wants.)
start_pane "bash --norc --noprofile -i"
wait_for '[$#] *$' || true
tmux_ send-keys -t test "'$fixture_program' clock" Enter
if wait_for " tick 5$"; then
  stopped_at=$(last_tick)
  tmux_ send-keys -t test C-z
  if wait_for_flag alternate_on 0; then
    wait_for "Stopped" || true
    [ "$(pane_flag cursor_flag)" = 1 ] || fail "Ctrl+Z: the cursor is not given back while stopped"
    [ "$(pane_flag wrap_flag)" = 1 ] || fail "Ctrl+Z: automatic wrap is not given back while stopped"
    sleep 1.5
    tmux_ send-keys -t test "fg" Enter
    wait_for_flag alternate_on 1 || true
    # Drawn whole again, with the clock where it stood: the stop's 1.5 s are not run.
    wait_for " tick $((stopped_at + 1))$" || true
    resumed_at=$(last_tick)
    [ "$resumed_at" -le $((stopped_at + 4)) ] ||
      fail "Ctrl+Z: the virtual clock went on from tick $stopped_at to $resumed_at over the stop"
    if pane_text | grep -q "^key 1A"; then fail "Ctrl+Z: reached the program as a key"; fi
  fi
  tmux_ send-keys -t test q
  wait_for_flag alternate_on 0 || true
  tmux_ send-keys -t test 'echo "status $?"' Enter
  wait_for "^status 0$" || true
fi

# ---- Keys ----------------------------------------------------------------------------
start_pane "'$fixture_program' keys"
if wait_for "ready"; then
  tmux_ send-keys -t test Escape
  sleep 0.3  # Esc alone, told apart from a sequence by the pause after it
  tmux_ send-keys -t test Up F1 a
  wait_for "key 61" || true
  tmux_ send-keys -t test q
fi
expect_given_back "keys" 0
pane_text | grep -q "^key 1B$" || fail "keys: Esc alone not 27"
pane_text | grep -q "^key 00 48$" || fail "keys: Up not 0 72"
pane_text | grep -q "^key 00 3B$" || fail "keys: F1 not 0 59"

# ---- The error report ----------------------------------------------------------------
start_pane "'$fixture_program' report"
wait_for_flag alternate_on 1 || true
# The prompt empties the keyboard queue before it waits, and the pane cannot tell when it
# has got there (the prompt is held until the terminal is given back): a key every half
# second until the run ends.
for _ in $(seq 40); do
  pane_text | grep -q "^status " && break
  tmux_ send-keys -t test x
  sleep 0.5
done
expect_given_back "report" 0
pane_text | grep -q "^File not found in module FIXTURE  at address [0-9A-F]\{4\}:[0-9A-F]\{4\}$" ||
  fail "report: the report is not left on the normal screen"
pane_text | grep -q "^Hit any key to return to system$" || fail "report: the key prompt is not left"

# ---- Ending from outside -------------------------------------------------------------
start_pane "'$fixture_program' picture"
if wait_for --cells "48;2;$red"; then tmux_ send-keys -t test C-c; fi
expect_given_back "Ctrl+C" 0

for signal in TERM HUP; do
  start_pane "'$fixture_program' picture"
  if wait_for --cells "48;2;$red"; then kill -"$signal" "$(cat "$work/pid")"; fi
  expect_given_back "SIG$signal" "$((128 + $(kill -l "$signal")))"
done

# ---- The credits of korvan4 stay after its end --------------------------------------
if [ -n "$korvan4" ]; then
  start_pane "'$korvan4'"
  expect_given_back "korvan4" 0
  screen=$(pane_text)
  for line in \
    "Complete demo and artwork created by: Orvath (Brel Tonnas) of Tesseric Korvan" \
    "Sonivex 1.0 was used for the SFX." \
    "░░░▒▒▒▓▓▓███ To contact us call: " \
    "Or call Drevhold at "; do
    printf '%s\n' "$screen" | grep -qF -- "$line" || fail "korvan4: credits line '$line' not left"
  done
  # The credits start on the pane's first row, the status follows the last line.
  printf '%s\n' "$screen" | head -1 | grep -q "^Complete demo" || fail "korvan4: credits not at the top"
  printf '%s\n' "$screen" | sed -n 9p | grep -q "^status 0$" || fail "korvan4: not eight credit rows"
fi

# ---- korvan5's farewell stays after its end ------------------------------------------
# The fixture pictures and one column of scroll data: about 14 s. The farewell is on a
# 40-column screen that the end's restore clears; the screen the program left is what the
# pane keeps.
if [ -n "$korvan5" ]; then
  mkdir -p "$work/korvan5" "$work/korvan5-report"
  for name in ovntro1 ovntro descene1 loading; do cp "$work/fixture.pic" "$work/korvan5/$name.pic"; done
  for n in $(seq 12); do printf '%d\r\n' "$n"; done >"$work/korvan5/korvan5.scr"
  cp "$work/korvan5/korvan5.scr" "$work/korvan5-report/"
  start_pane "'$korvan5'" 100 30 "$work/korvan5"
  expect_given_back "korvan5" 0
  screen=$(pane_text)
  printf '%s\n' "$screen" | grep -q "^By the way\.\.\.\.\. there was no other Music$" ||
    fail "korvan5: the farewell is not left after the end: $screen"
  printf '%s\n' "$screen" | grep -qF "All coding, text, and Grafix" || fail "korvan5: its second line is not left"

  # Without its pictures korvan5 reports the first missing one on its graphics screen: the
  # pane's bottom rows hold the report's words while it waits.
  start_pane "'$korvan5'" 100 30 "$work/korvan5-report"
  if wait_for "^Hit any key to return to system *$"; then
    [ "$(pane_flag alternate_on)" = 1 ] || fail "report: not on the alternate screen while it waits"
    rows=$(pane_text | tail -n 2)
    printf '%s\n' "$rows" | head -1 | grep -q "^File not found in module KORVAN5  at address [0-9A-F]\{4\}:[0-9A-F]\{4\} *$" ||
      fail "report: the report's line is not on the second last row: $rows"
    printf '%s\n' "$rows" | tail -1 | grep -q "^Hit any key to return to system *$" ||
      fail "report: the prompt is not on the last row: $rows"
  fi
  for _ in $(seq 40); do
    pane_text | grep -q "^status " && break
    tmux_ send-keys -t test x
    sleep 0.5
  done
  expect_given_back "korvan5 report" 0
fi

# ---- No terminal at all ---------------------------------------------------------------
# With standard output a file there is no presenter: the run goes as fast as it can, ends
# normally and writes no escape sequence.
if [ -n "$korvan4" ]; then
  status=0
  (cd "$work" && timeout 60 "$korvan4" </dev/null >"$work/output") || status=$?
  [ "$status" -eq 0 ] || fail "no terminal: exit status $status"
  if grep -q $'\x1b' "$work/output"; then fail "no terminal: escape sequences written"; fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "terminal under tmux: all checks passed"
