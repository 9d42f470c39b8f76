#!/usr/bin/env bash
# Plays one whole session on the real quorvel binary under a virtual X server,
# in the 3x window the README's run command opens, as a person would with the
# keyboard and the mouse: add a channel from the starter kit, paint steps by
# dragging and tapping, move the pointer with the arrow keys and paint with
# "b", play, open and close the help screen, type a song name on the real
# keyboard and save, append a pattern with Ctrl+PageDown and solo a channel
# (then take both back), make a new song, load the saved one, quit with Return
# twice. Checks the saved file's bytes, the step trace, the window title, the
# screen and the exit status. Then, that work is not lost: a painted cell
# marks the title unsaved, closing the window asks and Escape keeps the song,
# and after a kill -9 the next start offers the song back with the cell.
#
# Every step waits for what it should show (pixels, a file, a title) instead
# of sleeping a fixed time, and presses are held for at least 100 ms, so that
# a busy machine only makes it slower. A failing run names its step and keeps
# the folder with the last screenshot.
#
# Controls are clicked at the centres LAYOUT_POINTS prints, so the script
# follows the layout table instead of keeping coordinates of its own.
#
# Usage: session.sh QUORVEL MAKE_BACKGROUND MAKE_KIT LAYOUT_POINTS CLOSE_REQUEST
#
# QUORVEL_E2E_RUNNER names the emulator (with its options) that runs programs
# built for another CPU; QUORVEL_E2E_SCALE the window scale (3 by default).
set -Eeuo pipefail

quorvel=$1
make_background=$2
make_kit=$3
layout_points=$4
close_request=$5

if [ -z "${QUORVEL_E2E_INNER:-}" ]; then
  exec env QUORVEL_E2E_INNER=1 "$(dirname "$0")/xserver.sh" 1280x1024x24 "$0" "$@"
fi

SCALE=${QUORVEL_E2E_SCALE:-3}
read -r -a runner <<< "${QUORVEL_E2E_RUNNER:-}"
HOLD=0.12        # seconds a key or button stays down
WAIT_LIMIT=60    # seconds a step may take before it counts as failed

work=$(mktemp -d)
pid=""
step="starting"
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  # QUORVEL_E2E_KEEP=DIR keeps the run folder, screenshots and output for a look.
  if [ -n "${QUORVEL_E2E_KEEP:-}" ]; then cp -r "$work" "$QUORVEL_E2E_KEEP"; fi
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/display_probe.sh"
. "$(dirname "$0")/program.sh"
trap 'display_failed "$step" "$BASH_COMMAND" $?' ERR

fail() {
  local kept
  kept=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-e2e-failed.XXXXXX")
  cp -r "$work/." "$kept/" 2>/dev/null || true
  echo "FAIL during step \"$step\": $*" >&2
  echo "--- last screenshot: $kept/shot.png (run folder kept in $kept)" >&2
  echo "--- saves: $(ls -A "$work/saves" 2>/dev/null | tr '\n' ' ')" >&2
  echo "--- program errors" >&2
  cat "$work/err.txt" >&2 || true
  # Start-up failures (no display, no audio device) are printed on standard
  # output, before the step trace.
  if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    echo "--- the program ended with status $status; its output ends with" >&2
    tail -n 5 "$work/trace.txt" >&2 || true
  fi
  exit 1
}

cd "$work"
make_run_folder

# In a sanitizer build, leak checking stays with the unit tests: the X client
# libraries SDL loads at run time are unloaded before exit, so their one-off
# allocations can no longer be told apart from ours.
start_program() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  SDL12COMPAT_WINDOW_SCALING=$SCALE SDL12COMPAT_SCALE_METHOD=nearest \
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    "${runner[@]}" "$quorvel" >> trace.txt 2>> err.txt &
  pid=$!
}
start_program

# ---- helpers; coordinates are pixels of the 320x240 screen ----
win_px() { echo $(($1 * SCALE + SCALE / 2)); }   # middle of a screen pixel in the window
shoot() { import -window "$win" shot.png 2>/dev/null || true; }
pixel() {  # "R G B" of screen pixel X Y in the last screenshot
  local x y
  x=$(win_px "$1"); y=$(win_px "$2")
  convert shot.png -format '%[fx:int(255*p{'"$x"','"$y"'}.r)] %[fx:int(255*p{'"$x"','"$y"'}.g)] %[fx:int(255*p{'"$x"','"$y"'}.b)]' info: 2>/dev/null || echo "0 0 0"
}
is_rgb() {  # is_rgb X Y R G B: within 40 of the colour on every channel
  local r g b
  read -r r g b <<< "$(pixel "$1" "$2")"
  [ $((r > $3 ? r - $3 : $3 - r)) -le 40 ] && [ $((g > $4 ? g - $4 : $4 - g)) -le 40 ] \
    && [ $((b > $5 ? b - $5 : $5 - b)) -le 40 ]
}
is_red() { is_rgb "$1" "$2" 200 0 0; }
white_in() {  # white_in X Y W H: some white text pixel inside the region
  local m
  m=$(convert shot.png -crop "$(($3 * SCALE))x$(($4 * SCALE))+$(($1 * SCALE))+$(($2 * SCALE))" +repage \
        -colorspace gray -threshold 90% -format '%[fx:maxima]' info: 2>/dev/null || echo 0)
  [ "${m%%.*}" = 1 ]
}
# until CONDITION...: runs it on fresh screenshots until it holds.
until_shown() {
  local end=$((SECONDS + WAIT_LIMIT))
  while :; do
    shoot
    "$@" && return 0
    [ $SECONDS -ge $end ] && fail "the screen never showed: $*"
    sleep 0.1
  done
}
until_true() {  # like until_shown, for conditions that need no screenshot
  local end=$((SECONDS + WAIT_LIMIT))
  until "$@"; do
    [ $SECONDS -ge $end ] && { shoot; fail "never became true: $*"; }
    sleep 0.1
  done
}
# centre NAME [COLUMN [ROW]]: "X Y" of that control, from the layout.
centre() {
  local p
  p=$(awk -v n="$1" -v c="${2:-0}" -v r="${3:-0}" '$1 == n && $2 == c && $3 == r { print $4, $5 }' "$work/points.txt")
  [ -n "$p" ] || fail "no control $* in the layout"
  echo "$p"
}
point() { xdotool mousemove --window "$win" "$(win_px "$1")" "$(win_px "$2")"; }
press() { xdotool mousedown 1; sleep "$HOLD"; xdotool mouseup 1; }
click() { point "$1" "$2"; sleep 0.1; press; }
click_on() { click $(centre "$@"); }  # click_on NAME [COLUMN [ROW]]
key() { xdotool keydown "$1"; sleep "$HOLD"; xdotool keyup "$1"; }
title_is() { [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }
# The pointer in screen pixels, from where X has it and where the window is.
pointer_at() {
  local X Y WIDTH HEIGHT WINDOW SCREEN wx wy
  eval "$(xdotool getwindowgeometry --shell "$win")"
  wx=$X; wy=$Y
  eval "$(xdotool getmouselocation --shell)"
  echo $(((X - wx) / SCALE)) $(((Y - wy) / SCALE))
}
pointer_is() { [ "$(pointer_at)" = "$1 $2" ]; }
trace_has() { [ "$(wc -l < trace.txt)" -ge "$1" ]; }
# ends_cleanly WHAT: the program ends after WHAT was pressed, with status 0.
ends_cleanly() {
  local status
  wait_for_end "the program did not end after $1"
  [ "$status" -eq 0 ] || fail "exit status $status"
}
cell_x() { local x y; read -r x y <<< "$(centre cell "$1" 0)"; echo "$x"; }
read -r _ ROW0 <<< "$(centre cell 0 0)"
# First column and pitch of the step cells, for telling which one the
# pointer rests on.
CELL0=$(awk '$1 == "cell" && $2 == 0 && $3 == 0 { print $4 - 5 }' points.txt)
CELL_DX=$(($(cell_x 1) - $(cell_x 0)))
no_white() { ! white_in "$@"; }
line_shown() { white_in 2 229 200 8; }
no_line() { no_white 2 229 200 8; }
help_shown() { is_rgb 3 100 0 255 0 && white_in 8 210 200 8; }
no_help() { ! is_rgb 3 100 0 255 0; }

# ---- segment: a pattern appended with Ctrl+PageDown, a channel soloed ----
# Runs on the saved song "e2e" with channel 0 on the grid, and leaves it as
# it found it: shortened again, unsoloed, the two changes undone, so the
# title no longer says unsaved.
segment_append_and_solo() {
  local mute_x mute_y
  read -r mute_x mute_y <<< "$(centre mute 0 0)"
  solo_lit() { is_rgb "$mute_x" "$mute_y" 255 255 0; }

  step="appending a pattern with Ctrl+PageDown"
  key ctrl+Next                     # the new, empty pattern 1
  until_shown eval '! is_red "$(cell_x 0)" $ROW0'
  until_true title_is "quorvel — e2e *"

  step="soloing channel 0 with Shift and a click on its mute box"
  xdotool keydown shift
  click "$mute_x" "$mute_y"
  xdotool keyup shift
  until_shown solo_lit
  step="unsoloing it with s, the pointer on its row"
  point "$(cell_x 0)" $ROW0
  sleep 0.3                         # the program takes the motion in
  key s
  until_shown eval '! solo_lit'

  step="shortening the song with Ctrl+PageUp"
  key ctrl+Prior                    # back on pattern 0 with its notes
  until_shown is_red "$(cell_x 0)" $ROW0
  step="undoing the two changes"
  key ctrl+z
  key ctrl+z
  until_true title_is "quorvel — e2e"
}

wait_for_window() {
win=""
end=$((SECONDS + WAIT_LIMIT))
until [ -n "$win" ]; do
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [ $SECONDS -ge $end ] && fail "no window appeared"
  if ! kill -0 "$pid" 2>/dev/null; then
    if grep -qi 'x11\|display' trace.txt; then
      echo "quorvel could not reach the display: $(head -n 1 trace.txt)" >&2
      exit 75
    fi
    fail "quorvel ended at start-up"
  fi
  [ -n "$win" ] || sleep 0.1
done
# A slow start (a sanitizer build on a busy machine) may replace the first
# window it maps: take the one that is still there once it has settled.
for _ in $(seq 1 50); do
  sleep 0.2
  latest=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1 || true)
  if [ -n "$latest" ] && [ "$latest" = "$win" ] && xdotool getwindowgeometry "$win" >/dev/null 2>&1; then break; fi
  [ -n "$latest" ] && win=$latest
done
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
}
step="waiting for the window"
wait_for_window
until_true title_is "quorvel"
# The top bar's button labels are drawn once the grid is.
until_shown white_in 4 25 120 8

step="adding a channel"
click_on new                      # the browser line shows kick.wav
until_shown line_shown
key b
until_shown white_in 4 49 60 8    # the channel's row: "C0:kick"
until_shown no_line

step="painting by dragging across steps 0-3"
point "$(cell_x 0)" $ROW0
sleep 0.2
xdotool mousedown 1
sleep "$HOLD"
for s in 1 2 3; do
  point "$(cell_x $s)" $ROW0
  until_shown is_red "$(cell_x $((s - 1)))" $ROW0
done
xdotool mouseup 1
until_shown is_red "$(cell_x 3)" $ROW0

step="tapping steps 8 and 12"
for s in 8 12; do
  click "$(cell_x $s)" $ROW0
  until_shown is_red "$(cell_x $s)" $ROW0
done

# The arrow keys move the pointer 2 screen pixels a pass in the 3x window;
# "b" then paints the cell it stands on. Hold Right from step 5 until the
# pointer rests on a free cell further right (a gap or a note: hold again).
step="moving the pointer with the arrow keys"
point "$(cell_x 4)" $ROW0
until_true pointer_is "$(cell_x 4)" $ROW0
sleep 0.3                       # the program takes the motion in
arrow_cell=""
for _ in 1 2 3 4 5 6; do
  read -r before_x before_y <<< "$(pointer_at)"
  key Right
  sleep 0.2                     # the last passes of the hold
  read -r x y <<< "$(pointer_at)"
  [ "$y" -eq "$before_y" ] || fail "Right moved the pointer from ($before_x, $before_y) to ($x, $y)"
  [ "$x" -gt "$before_x" ] && [ $(((x - before_x) % 2)) -eq 0 ] \
    || fail "Right moved the pointer from $before_x to $x, not by steps of 2"
  [ "$x" -le 319 ] || fail "the pointer ran off the grid ($x)"
  c=$(((x - CELL0) / CELL_DX))
  if [ $(((x - CELL0) % CELL_DX)) -le 10 ] && [ "$c" -gt 4 ] && [ "$c" -ne 8 ] && [ "$c" -ne 12 ]; then
    arrow_cell=$c
    break
  fi
done
[ -n "$arrow_cell" ] || fail "the pointer never rested on a free cell (at $x)"
step="painting step $arrow_cell with b"
key b
until_shown is_red "$(cell_x "$arrow_cell")" $ROW0

step="playing one pattern"
key space
until_true trace_has 18
key space

step="opening the help screen with F1"
lines=$(wc -l < trace.txt)
key F1
until_shown help_shown
step="closing the help screen with a key"
key space                         # closes the help; does not play
until_shown no_help
sleep 0.5
[ "$(wc -l < trace.txt)" -eq "$lines" ] || fail "the key that closed the help started playback"

step="typing a song name on the keyboard"
click_on save                     # the filename keyboard with "mysong"
until_shown white_in 92 85 48 8
for _ in 1 2 3 4 5 6; do key BackSpace; done
until_shown no_white 92 85 48 8
for k in e 2 e; do key "$k"; done
until_shown white_in 92 85 24 8
[ -n "${QUORVEL_E2E_KEEP:-}" ] && cp shot.png keyboard.png
key Return
until_true test -f saves/e2e.plix
until_true title_is "quorvel — e2e"

segment_append_and_solo

step="making a new song"
click_on newsong                  # the question
until_shown line_shown
key b
until_shown no_white 4 49 60 8    # the channel's row is gone

step="loading the saved song"
click_on load                     # the song list on e2e.plix
until_shown line_shown
key b
until_shown is_red "$(cell_x 0)" $ROW0
shoot

step="quitting with Return twice"
key Return
until_shown line_shown            # "Quit? (START to confirm, X to deny)"
key Return
ends_cleanly "Return Return"

step="checking the saved file"
# Header, one path line, one channel record with notes at steps 0-3, 8, 12
# and the one painted with the arrow keys, in pattern 0.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
{
  for v in 20 0 120 4 1 1; do le32 "$v"; done
  printf './samples/kick.wav\n'
  for v in 0 127 127 0 254 127 127; do le32 "$v"; done
  for s in $(seq 0 15); do
    case $s in 0|1|2|3|8|12|"$arrow_cell") le32 1 ;; *) le32 0 ;; esac
    le32 0
  done
} > expected.plix
cmp expected.plix saves/e2e.plix || fail "saved song differs from the expected bytes"

step="checking the step trace"
head -n 16 trace.txt | tr '\n' ' ' | grep -q '^0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ' \
  || fail "step trace does not start with one pattern of steps"

step="checking the loaded song on screen"
for s in 0 1 2 3 8 12 "$arrow_cell"; do
  is_red "$(cell_x "$s")" $ROW0 || fail "step $s is not drawn as a note after loading ($(pixel "$(cell_x "$s")" $ROW0))"
done
for s in 4 9 15; do
  [ "$s" = "$arrow_cell" ] && continue
  is_red "$(cell_x $s)" $ROW0 && fail "step $s is drawn as a note after loading"
done

step="starting again and loading the song"
start_program
wait_for_window
until_true title_is "quorvel"
until_shown white_in 4 25 120 8
click_on load
until_shown line_shown
key b
until_shown is_red "$(cell_x 0)" $ROW0
until_true title_is "quorvel — e2e"

step="painting a cell: the title says unsaved"
# A free cell: a slow machine's arrow keys may have painted step 5.
fresh=5
[ "$arrow_cell" -ne 5 ] || fresh=6
click "$(cell_x $fresh)" $ROW0
until_shown is_red "$(cell_x $fresh)" $ROW0
until_true title_is "quorvel — e2e *"
until_shown no_line               # "Song loaded!" is over

# The questions reach further right than any status message shown here.
long_line_shown() { white_in 200 229 40 8; }
step="closing the window asks; Escape keeps the song"
"${runner[@]}" "$close_request" "$win" || fail "the close request could not be sent"
until_shown long_line_shown       # "Song not saved! Quit? (b: yes, x: no)"
key Escape
until_shown no_line
kill -0 "$pid" 2>/dev/null || fail "the program ended on a close with unsaved changes"
is_red "$(cell_x $fresh)" $ROW0 || fail "the painted cell is gone after Escape"
title_is "quorvel — e2e *" || fail "the title no longer says unsaved"

step="killing the program with the change unsaved"
until_true test -f .quorvel-unsaved.plix
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""

step="the next start offers the song back"
start_program
wait_for_window
until_shown long_line_shown       # "Restore unsaved song? b: yes, x: no"
key b
until_shown is_red "$(cell_x $fresh)" $ROW0
for s in 0 1 2 3 8 12 "$arrow_cell"; do
  is_red "$(cell_x "$s")" $ROW0 || fail "step $s is not back after the restore"
done
until_true title_is "quorvel — e2e *"

step="quitting: the unsaved question, then b"
until_shown no_line               # "Unsaved song restored." is over
key Return
until_shown long_line_shown
key b
ends_cleanly "Return b"
[ ! -e .quorvel-unsaved.plix ] || fail "a clean quit left the recovery file"
cmp expected.plix saves/e2e.plix || fail "the saved song changed without a save"

# ---- the desktop sample browser: its list box, the preview, double clicks ----
# A start of its own with the starter kit in samples/: the list box over the
# grid, End and a typed letter move its cursor, Space plays the preview again
# (not the song), a double click enters a folder and BackSpace leaves it, and
# a double click on a sample adds it as a channel.
browser_row_y() { echo $((64 + 10 * $1)); }
browser_cursor_on() { is_rgb 300 "$(browser_row_y "$1")" 40 80 170; }  # the filled row
browser_shown() { is_rgb 3 100 0 255 0; }  # the box's frame
double_click_row() {
  local x y
  read -r x y <<< "$(centre entry 0 "$1")"
  point "$x" "$y"
  sleep 0.2
  xdotool click --repeat 2 --delay 120 1
}
browser_segment() {
  step="browser: starting with the kit"
  cp kit/*.wav samples/
  cp -r kit/lofi samples/lofi
  cp -r kit/hd samples/hd
  start_program
  wait_for_window
  until_shown white_in 4 25 120 8

  # Folders first, then samples in natural order: hd/ lofi/ bass clap hatcl
  # hatop kick snare.
  step="browser: opening the list box"
  click_on new
  until_shown browser_shown
  until_shown browser_cursor_on 0
  [ -n "${QUORVEL_E2E_KEEP:-}" ] && cp shot.png browser.png

  step="browser: End, then a typed letter"
  key End
  until_shown browser_cursor_on 7
  key k
  until_shown browser_cursor_on 6
  line_shown || fail "the bottom line no longer names the entry"

  step="browser: Space plays the preview again, not the song"
  sleep 0.5                       # the cursor has settled: the preview plays
  local lines
  lines=$(wc -l < trace.txt)
  key space
  sleep 0.5
  [ "$(wc -l < trace.txt)" -eq "$lines" ] || fail "Space in the browser started the song"
  shoot
  browser_shown || fail "Space closed the browser"

  step="browser: a double click enters a folder, BackSpace leaves it"
  double_click_row 1
  until_shown no_white 8 94 200 8   # lofi holds three samples: row 3 is empty
  until_shown browser_cursor_on 0
  key BackSpace
  until_shown browser_cursor_on 1   # back on lofi/
  until_shown white_in 8 94 200 8

  step="browser: a double click adds a sample"
  double_click_row 2                # bass.wav
  until_shown white_in 4 49 60 8    # the channel's row: "C0:bass"
  until_shown no_white 8 94 200 8   # the box is gone
  ! browser_shown || fail "the browser stayed open after adding"

  step="browser: a click on the channel's name plays it and paints nothing"
  click_on name 0 0
  sleep 0.3
  shoot
  is_red "$(cell_x 0)" $ROW0 && fail "the click on the name painted a cell"

  step="browser: quitting"
  key Return
  until_shown long_line_shown       # the song is unsaved: asked first
  key b
  ends_cleanly "Return b"
}
browser_segment

echo "e2e session passed"
