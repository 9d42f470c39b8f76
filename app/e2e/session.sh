#!/usr/bin/env bash
# Plays one whole session on the real quorvel binary under a virtual X server,
# as a person would with the keyboard and the mouse: add a channel from the
# starter kit, paint steps, play, save under a new name, make a new song, load
# the saved one, quit with START START. Checks the saved file's bytes, the step
# trace, a screenshot and the exit status.
#
# Usage: session.sh QUORVEL MAKE_BACKGROUND MAKE_KIT LAYOUT_POINTS
set -euo pipefail

quorvel=$1
make_background=$2
make_kit=$3
layout_points=$4

if [ -z "${QUORVEL_E2E_INNER:-}" ]; then
  exec env QUORVEL_E2E_INNER=1 xvfb-run -a -s "-screen 0 640x480x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  # QUORVEL_E2E_KEEP=DIR keeps the run folder, screenshots and output for a look.
  if [ -n "${QUORVEL_E2E_KEEP:-}" ]; then cp -r "$work" "$QUORVEL_E2E_KEEP"; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- saves: $(ls -A "$work/saves" 2>/dev/null | tr '\n' ' ')" >&2
  echo "--- program errors" >&2
  cat "$work/err.txt" >&2 || true
  exit 1
}

cd "$work"
mkdir -p data/gui samples saves
printf '128\n0\n0\n0' > quorvel.conf
"$make_background" data/gui/background.bmp
"$make_kit" kit >/dev/null
cp kit/kick.wav samples/kick.wav
"$layout_points" > points.txt

# In a sanitizer build, leak checking stays with the unit tests: the X client
# libraries SDL loads at run time are unloaded before exit, so their one-off
# allocations can no longer be told apart from ours.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
SDL12COMPAT_WINDOW_SCALING=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
  "$quorvel" > trace.txt 2> err.txt &
pid=$!

win=""
for _ in $(seq 1 100); do
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || fail "no window appeared"
# A slow start (a sanitizer build on a busy machine) may replace the first
# window it maps: take the one that is still there once it has settled.
for _ in $(seq 1 50); do
  sleep 0.2
  latest=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -n 1 || true)
  if [ -n "$latest" ] && [ "$latest" = "$win" ] && xdotool getwindowgeometry "$win" >/dev/null 2>&1; then break; fi
  [ -n "$latest" ] && win=$latest
done
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 0.5

pause() { sleep "${1:-0.4}"; }
# The centre of a control from the layout: point NAME [COLUMN [ROW]] prints "X Y".
point() {
  local p
  p=$(awk -v n="$1" -v c="${2:-0}" -v r="${3:-0}" '$1 == n && $2 == c && $3 == r { print $4, $5 }' "$work/points.txt")
  [ -n "$p" ] || fail "no control $* in the layout"
  echo "$p"
}
click() {  # click NAME [COLUMN [ROW]]: the centre of that control
  local xy
  xy=$(point "$@")
  xdotool mousemove --window "$win" ${xy}
  pause 0.15
  xdotool click 1
  pause
}
key() {
  xdotool key "$1"
  pause
}
pixel() {  # pixel X Y of the screenshot as "R G B"
  convert shot.png -format '%[fx:int(255*p{'"$1"','"$2"'}.r)] %[fx:int(255*p{'"$1"','"$2"'}.g)] %[fx:int(255*p{'"$1"','"$2"'}.b)]' info:
}
cell() { point cell "$1" 0; }  # centre of step cell S in the first row

# Add a channel: "New" opens the sample browser on kick.wav, B confirms.
click new
key b
# Paint: drag across steps 0..3 of the first row, then tap steps 8 and 12.
xdotool mousemove --window "$win" $(cell 0)
pause 0.6
xdotool mousedown 1
pause 0.15
for s in 1 2 3; do
  xdotool mousemove --window "$win" $(cell $s)
  pause 0.15
done
xdotool mouseup 1
pause 0.6
for s in 8 12; do
  xdotool mousemove --window "$win" $(cell $s)
  pause 0.6
  # A tap: the button stays down for a moment, as a finger's would.
  xdotool mousedown 1
  pause 0.15
  xdotool mouseup 1
  pause 0.6
done

# Play one pattern and a bit (2 s a pattern at 120 BPM), then stop.
key space
sleep 2.6
key space

# Save as "e2e": "Save" opens the filename keyboard; clear, type, START.
click save
click clear
click keytop 4      # e
click keybottom 2   # 2
click keytop 4      # e
[ -n "${QUORVEL_E2E_KEEP:-}" ] && import -window "$win" keyboard.png
key Return
for _ in $(seq 1 100); do
  [ -f saves/e2e.plix ] && break
  sleep 0.1
done
[ -f saves/e2e.plix ] || fail "saves/e2e.plix was not written"

# New song: the question, then B.
click newsong
key b
# Load it back: the song list opens on the only entry, B loads it.
click load
key b
pause 0.5
import -window "$win" shot.png

# Quit: START, START.
key Return
key Return
status=0
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then fail "the program did not end after START START"; fi
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit status $status"

# The saved file: header, one path line, one channel record with notes at
# steps 0, 1, 2, 3, 8 and 12 of pattern 0.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
{
  for v in 20 0 120 4 1 1; do le32 "$v"; done
  printf './samples/kick.wav\n'
  for v in 0 127 127 0 254 127 127; do le32 "$v"; done
  for s in $(seq 0 15); do
    case $s in 0|1|2|3|8|12) le32 1 ;; *) le32 0 ;; esac
    le32 0
  done
} > expected.plix
cmp expected.plix saves/e2e.plix || fail "saved song differs from the expected bytes"

# The step trace: one line per played step, starting at 0.
head -n 16 trace.txt | tr '\n' ' ' | grep -q '^0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ' \
  || fail "step trace does not start with one pattern of steps"

# The screenshot after loading shows the loaded notes (red) and empty cells.
red() { read -r r g b <<< "$(pixel "$1" "$2")"; [ "$r" -gt 150 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; }
for s in 0 1 2 3 8 12; do
  red $(cell $s) || fail "step $s is not drawn as a note after loading ($(pixel $(cell $s)))"
done
for s in 4 9 15; do
  red $(cell $s) && fail "step $s is drawn as a note after loading"
done

echo "e2e session passed"
