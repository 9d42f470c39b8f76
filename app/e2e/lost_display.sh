#!/usr/bin/env bash
# The X server killed under the running quorvel, once while the song plays
# (the audio thread mixing) and once while the preview thread decodes a long
# sample: the program ends with its own status (3) and a message saying the
# display went away, after writing the unsaved song, a change made after the
# last autosave included, to the recovery file; no crash and no sanitizer
# report on the way out.
#
# Every step waits for what it should show, so a busy machine only makes it
# slower.
#
# Usage: lost_display.sh QUORVEL MAKE_BACKGROUND MAKE_KIT LAYOUT_POINTS
set -Eeuo pipefail

quorvel=$1
make_background=$2
make_kit=$3
layout_points=$4

if [ -z "${QUORVEL_E2E_INNER:-}" ]; then
  for while_ in playing decoding; do
    env QUORVEL_E2E_INNER=1 QUORVEL_LOST_WHILE=$while_ \
      "$(dirname "$0")/xserver.sh" 640x480x24 "$0" "$@" || exit $?
  done
  exit 0
fi

while_=$QUORVEL_LOST_WHILE
HOLD=0.12
WAIT_LIMIT=60
EXIT_DISPLAY_LOST=3

work=$(mktemp -d)
pid=""
step="starting"
cleanup() {
  [ -n "$pid" ] && kill -CONT "$pid" 2>/dev/null && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  local kept
  kept=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-lost-display-failed.XXXXXX")
  cp -r "$work/." "$kept/" 2>/dev/null || true
  echo "FAIL ($while_) during step \"$step\": $* (run folder kept in $kept)" >&2
  cat "$work/err.txt" >&2 || true
  exit 1
}
. "$(dirname "$0")/display_probe.sh"
. "$(dirname "$0")/program.sh"
trap 'display_failed "$step" "$BASH_COMMAND" $?' ERR

read -r -a runner <<< "${QUORVEL_E2E_RUNNER:-}"

cd "$work"
make_run_folder
# Nine minutes of 16-bit stereo silence (95 MB, sparse on disk): long to
# read and still within what a sample may take. After kick.wav in the list.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
frames=$((9 * 60 * 44100))
{
  printf 'RIFF'; le32 $((36 + frames * 4)); printf 'WAVEfmt '; le32 16
  printf '\x01\x00\x02\x00'; le32 44100; le32 $((44100 * 4)); printf '\x04\x00\x10\x00'
  printf 'data'; le32 $((frames * 4))
} > samples/long.wav
truncate -s $((44 + frames * 4)) samples/long.wav

ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL12COMPAT_WINDOW_SCALING=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  "${runner[@]}" "$quorvel" > trace.txt 2> err.txt &
pid=$!

until_true() {
  local end=$((SECONDS + WAIT_LIMIT))
  until "$@"; do
    kill -0 "$pid" 2>/dev/null || fail "quorvel ended"
    [ $SECONDS -ge $end ] && fail "never became true: $*"
    sleep 0.1
  done
}
centre() {
  awk -v n="$1" -v c="${2:-0}" '$1 == n && $2 == c && $3 == 0 { print $4, $5 }' points.txt
}
key() { xdotool keydown "$1"; sleep "$HOLD"; xdotool keyup "$1"; }
click() {
  until_true found_window
  xdotool mousemove --window "$win" "$1" "$2"; sleep 0.1
  xdotool mousedown 1; sleep "$HOLD"; xdotool mouseup 1
}
title_is() { found_window && [ "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ]; }
# is_rgb X Y R G B: the screen pixel at X Y within 40 of that colour on every
# channel, on a fresh screenshot.
is_rgb() {
  local r g b
  found_window && import -window "$win" shot.png 2>/dev/null || return 1
  read -r r g b <<<"$(convert shot.png -format "%[fx:int(255*p{$1,$2}.r)] %[fx:int(255*p{$1,$2}.g)] %[fx:int(255*p{$1,$2}.b)]" info:)"
  [ $((r > $3 ? r - $3 : $3 - r)) -le 40 ] && [ $((g > $4 ? g - $4 : $4 - g)) -le 40 ] &&
    [ $((b > $5 ? b - $5 : $5 - b)) -le 40 ]
}
red_at() { is_rgb "$1" "$2" 200 0 0; }
white_in() {  # white_in X Y W H: some white text pixel inside that part of the screen
  found_window && import -window "$win" shot.png 2>/dev/null || return 1
  [ "$(convert shot.png -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 90% \
         -format '%[fx:maxima]' info: 2>/dev/null)" = 1 ]
}
browser_shown() { is_rgb 3 100 0 255 0; }  # the list box's frame
trace_has() { [ "$(wc -l < trace.txt)" -ge "$1" ]; }
# The action of step S of channel 0 in pattern 0 of a one-channel song
# file: after the 24-byte header, the path line and the channel's 28 bytes.
step_action() {
  od -An -t u4 -j $((24 + ${#sample_line} + 1 + 28 + 8 * $2)) -N 4 "$1" | tr -d ' '
}
sample_line=./samples/kick.wav

step="waiting for the window"
# A slow start may replace the first window it maps: the program's newest
# window is looked up again before each use.
win=""
found_window() { win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1) && [ -n "$win" ]; }
until_true found_window
until_true title_is quorvel
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
# The top bar's button labels are drawn once the grid is: from then on the
# main loop takes clicks.
until_true white_in 4 25 120 8

step="adding a channel: the first autosave"
read -r new_x new_y <<<"$(centre new)"
click "$new_x" "$new_y"
until_true browser_shown         # the list box, its cursor on kick.wav
key b
until_true title_is "quorvel *"
until_true test -f .quorvel-unsaved.plix

step="painting step 0 after that autosave"
read -r cell_x cell_y <<<"$(centre cell 0)"
click "$cell_x" "$cell_y"
until_true red_at "$cell_x" "$cell_y"

kill_server() { kill -KILL "$QUORVEL_XSERVER_PID"; }
if [ "$while_" = playing ]; then
  step="playing"
  key space
  until_true trace_has 18
  step="killing the X server while playing"
  kill_server
else
  step="resting the browser's cursor on long.wav"
  click "$new_x" "$new_y"
  until_true browser_shown       # the list on kick.wav, which plays
  key Down
  # The decode, caught in the act: the program stopped while its preview
  # thread holds the file open. A decode that ends before the program is
  # stopped is asked for again (the cursor away and back).
  decoding() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q 'long\.wav'; }
  caught=""
  end=$((SECONDS + WAIT_LIMIT))
  while [ -z "$caught" ]; do
    [ $SECONDS -ge $end ] && fail "the preview thread was never seen decoding long.wav"
    kill -0 "$pid" 2>/dev/null || fail "quorvel ended"
    for _ in $(seq 1 100); do
      if decoding; then
        kill -STOP "$pid"
        if decoding; then caught=1; break; fi
        kill -CONT "$pid"
      fi
      sleep 0.01
    done
    [ -n "$caught" ] || { key Up; key Down; }
  done
  step="killing the X server while the preview decodes"
  kill_server
  kill -CONT "$pid"
fi

step="waiting for the program to end"
wait_for_end "the program did not end after its display went away"

step="checking the end"
[ "$status" -eq "$EXIT_DISPLAY_LOST" ] || fail "exit status $status, not $EXIT_DISPLAY_LOST"
grep -qx "quorvel: the display went away (the connection to the X server broke); the unsaved song is kept in .quorvel-unsaved.plix and offered back at the next start" err.txt \
  || fail "no message saying the display went away"
! grep -q 'Sanitizer\|runtime error' err.txt || fail "a sanitizer report on the way out"
[ "$(step_action .quorvel-unsaved.plix 0)" = 1 ] || fail "the recovery file lacks the note painted last"
[ "$(step_action .quorvel-unsaved.plix 1)" = 0 ] || fail "the recovery file holds a note at step 1"
echo "display lost while $while_: status $status, song kept for recovery"
