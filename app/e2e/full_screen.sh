#!/usr/bin/env bash
# The real quorvel with --fullscreen on a virtual 800x480 display, the size of
# a common Raspberry Pi touch screen: the window covers the display, the
# screen shows 2x in its middle with black beside it, a click on the picture
# reaches the control under it, a pointer the program moves lands in the
# middle of the pixel it aims at, and a click on the black border does
# nothing, not even to the control at the picture's edge beside it. Then on
# a 100x100 display, smaller than the screen: the program refuses at once,
# naming the display's size, with the status of a failed start.
#
# Every step waits for what it should show, so a busy machine only makes it
# slower.
#
# Usage: full_screen.sh QUORVEL MAKE_BACKGROUND MAKE_KIT LAYOUT_POINTS
set -Eeuo pipefail

quorvel=$1
make_background=$2
make_kit=$3
layout_points=$4

if [ -z "${QUORVEL_E2E_INNER:-}" ]; then
  env QUORVEL_E2E_INNER=1 "$(dirname "$0")/xserver.sh" 800x480x24 "$0" "$@" || exit $?
  exec env QUORVEL_E2E_INNER=1 QUORVEL_E2E_SMALL=1 "$(dirname "$0")/xserver.sh" 100x100x24 "$0" "$@"
fi

SCALE=2
LEFT=80          # the picture's first column on the display
HOLD=0.12
WAIT_LIMIT=60

work=$(mktemp -d)
pid=""
step="starting"
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/display_probe.sh"
. "$(dirname "$0")/program.sh"
trap 'display_failed "$step" "$BASH_COMMAND" $?' ERR
fail() {
  local kept
  kept=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-full-screen-failed.XXXXXX")
  cp -r "$work/." "$kept/" 2>/dev/null || true
  echo "FAIL during step \"$step\": $* (last screenshot and output in $kept)" >&2
  cat "$work/err.txt" >&2 || true
  exit 1
}

# QUORVEL_E2E_RUNNER names the emulator (with its options) that runs the
# programs of a cross build; empty for a native one.
read -r -a runner <<< "${QUORVEL_E2E_RUNNER:-}"

cd "$work"
make_run_folder

# sdl12-compat's own window scaling, as the launcher sets it, must not
# apply to a full screen.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL12COMPAT_WINDOW_SCALING=3 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  "${runner[@]}" "$quorvel" --fullscreen > trace.txt 2> err.txt &
pid=$!

if [ -n "${QUORVEL_E2E_SMALL:-}" ]; then
  step="refusing a 100x100 display"
  wait_for_end "the program did not end on a display smaller than its screen"
  if [ "$status" -ne 1 ] && grep -qi 'x11\|display' trace.txt; then
    echo "quorvel could not reach the display: $(head -n 1 trace.txt)" >&2
    exit 75
  fi
  [ "$status" -eq 1 ] || fail "exit status $status, not 1"
  grep -qx 'quorvel: full screen needs a display of at least 320x240; this one is 100x100' err.txt \
    || fail "no message naming the display's size"
  echo "full screen at 100x100: refused, naming the size"
  exit 0
fi

until_true() {
  local end=$((SECONDS + WAIT_LIMIT))
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      if [ "$step" = "waiting for a window covering the display" ] && grep -qi 'x11\|display' trace.txt; then
        echo "quorvel could not reach the display: $(head -n 1 trace.txt)" >&2
        exit 75
      fi
      fail "quorvel ended"
    fi
    [ $SECONDS -ge $end ] && fail "never became true: $*"
    sleep 0.1
  done
}
# Display pixels; screen pixel X Y is the square from disp_x X, disp_y Y.
disp_x() { echo $((LEFT + $1 * SCALE)); }
disp_y() { echo $(($1 * SCALE)); }
shoot() { import -window root shot.png 2>/dev/null; }
# "R G B" of display pixel X Y in the last screenshot.
pixel() {
  convert shot.png -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info: 2>/dev/null \
    || echo "-1 -1 -1"
}
is_green() {  # is_green X Y: the frame colour of a chosen control
  local r g b
  read -r r g b <<<"$(pixel "$1" "$2")"
  [ "$r" -ge 0 ] && [ "$r" -lt 50 ] && [ "$g" -gt 200 ] && [ "$b" -lt 50 ]
}
brightest() {  # brightest W H X Y: the largest value in that part of the last screenshot
  convert shot.png -crop "$1x$2+$3+$4" +repage -format '%[fx:maxima]' info: 2>/dev/null || echo 1
}
centre() {
  awk -v n="$1" -v c="${2:-0}" '$1 == n && $2 == c && $3 == 0 { print $4, $5 }' points.txt
}
key() { xdotool keydown "$1"; sleep "$HOLD"; xdotool keyup "$1"; }
click_display() { xdotool mousemove "$1" "$2"; sleep 0.1; xdotool mousedown 1; sleep "$HOLD"; xdotool mouseup 1; }

step="waiting for a window covering the display"
covers() {
  local id
  id=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1) || return 1
  [ "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')" \
    = "X=0 Y=0 WIDTH=800 HEIGHT=480 " ]
}
until_true covers

step="waiting for the screen 2x in the middle, black beside it"
# Each 2x2 square of one colour: the picture shrunk by taking one pixel of
# each square and enlarged again is the picture itself.
whole_squares() {
  convert shot.png -crop 640x480+$LEFT+0 +repage picture.png &&
    convert picture.png -sample 320x240 -sample 640x480 squares.png &&
    [ "$(compare -metric AE picture.png squares.png null: 2>&1)" = 0 ]
}
shown_enlarged() {
  shoot &&
    [ "$(brightest $LEFT 480 0 0)" = 0 ] && [ "$(brightest $LEFT 480 $((LEFT + 640)) 0)" = 0 ] &&
    [ "$(brightest 640 480 $LEFT 0)" != 0 ] && whole_squares
}
until_true shown_enlarged

step="a click on the picture: the note-off tool"
read -r tool_x tool_y <<<"$(centre tool 1)"
frame_x=$(disp_x $((tool_x - 7)))   # the chosen tool's frame, left of it
frame_y=$(disp_y "$tool_y")
shoot
! is_green "$frame_x" "$frame_y" || fail "the note-off tool is chosen already"
click_display "$(disp_x "$tool_x")" "$(disp_y "$tool_y")"
tool_chosen() { shoot && is_green "$frame_x" "$frame_y"; }
until_true tool_chosen

step="the pointer moved by the arrow keys"
xdotool mousemove "$(disp_x 100)" "$(disp_y 100)"
sleep 0.2
key Right
moved() {
  local X Y SCREEN WINDOW
  eval "$(xdotool getmouselocation --shell)"
  [ "$X" -gt "$(disp_x 100)" ] && [ $(((X - LEFT) % SCALE)) -eq $((SCALE / 2)) ] &&
    [ "$Y" -eq $(($(disp_y 100) + SCALE / 2)) ]
}
until_true moved

step="quitting, with a click on the border between question and answer"
# White on the status line where the quit question is longer than the
# tool's message.
white_in() {  # white_in X Y W H, in screen pixels
  [ "$(convert shot.png -crop "$((SCALE * $3))x$((SCALE * $4))+$(disp_x "$1")+$(disp_y "$2")" +repage \
       -colorspace gray -threshold 90% -format '%[fx:maxima]' info:)" = 1 ]
}
question_shown() { shoot && white_in 200 229 80 8; }
key Return
until_true question_shown
# Left of the header strip, which reaches the screen's left edge: brought to
# that edge the click would cancel the question, and the second Return would
# ask again instead of quitting.
click_display $((LEFT / 2)) "$(disp_y 10)"
key Return
wait_for_end "the program did not end: the click on the border answered the question"
[ "$status" -eq 0 ] || fail "exit status $status"
echo "full screen at 800x480: picture 2x at ($LEFT, 0), border ignored, warps on pixel middles"
