#!/usr/bin/env bash
# A random-input run on the real quorvel window under a virtual X server:
# random key presses (every button's key), clicks anywhere and drags across
# the window, in a run folder that also holds odd files (named pipes, a fake
# WAV, an empty and a cut song, a leftover temporary file). The program must
# never crash, freeze or end other than by START START (it is then started
# again), and every song it saves must read back.
#
# Usage: monkey.sh QUORVEL MAKE_BACKGROUND MAKE_KIT PLIXTOMID [EVENTS [SEED]]
#   QUORVEL_MONKEY_LOG=FILE   write the event log there (one event a line)
#   QUORVEL_MONKEY_REPLAY=FILE play the events of a log instead of random ones
# The same SEED and EVENTS give the same events; a log replays them exactly.
set -euo pipefail

quorvel=$(realpath "$1")
make_background=$(realpath "$2")
make_kit=$(realpath "$3")
plixtomid=$(realpath "$4")
events=${5:-800}
seed=${6:-1}

if [ -z "${QUORVEL_MONKEY_INNER:-}" ]; then
  exec env QUORVEL_MONKEY_INNER=1 "$(dirname "$0")/xserver.sh" 640x480x24 "$0" "$@"
fi

work=$(mktemp -d)
pid=""
log=$(realpath -m "${QUORVEL_MONKEY_LOG:-$work/events.log}")
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $* (seed $seed, event $n of $events)" >&2
  echo "--- last events" >&2
  tail -n 15 "$log" >&2 || true
  echo "--- program errors" >&2
  tail -n 60 "$work/err.txt" >&2 || true
  echo "--- end of the program's output" >&2
  tail -n 5 "$work/out.txt" >&2 || true
  [ "$log" = "$work/events.log" ] && cp "$log" "${TMPDIR:-/tmp}/quorvel-monkey-$seed.log" &&
    echo "event log kept in ${TMPDIR:-/tmp}/quorvel-monkey-$seed.log" >&2
  exit 1
}

cd "$work"
mkdir -p run/data/gui run/samples run/saves check
printf '128\n0\n0\n0' > run/quorvel.conf
"$make_background" run/data/gui/background.bmp
"$make_kit" run/samples >/dev/null
# Things a card may hold that the program must survive.
mkfifo run/samples/pipe.wav run/saves/pipe.plix
printf 'not a sound' > run/samples/fake.wav
: > run/saves/empty.plix
printf '\x14\x00\x00\x00\x00\x00\x00\x00' > run/saves/cut.plix
printf 'half' > run/saves/.old.plix.Ab12Cd
: > "$log"

start() {
  local attempt
  for attempt in 1 2 3; do
    start_once && return 0
    # A start right after the last instance closed its display connection
    # can find the X server not yet taking a new one: that is the harness's
    # timing, not the program's fault, so it is tried again.
    echo "start $starts could not reach the display (attempt $attempt); trying again" >&2
    sleep 1
  done
  fail "no window appeared (start $starts): the display refused it three times"
}

start_once() {
  ( cd run && exec env ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      SDL12COMPAT_WINDOW_SCALING=1 SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
      "$quorvel" > "$work/out.txt" 2>> "$work/err.txt" ) &
  pid=$!
  win=""
  for _ in $(seq 1 300); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$win" ]; then
    local status=0
    kill -0 "$pid" 2>/dev/null || { wait "$pid" || status=$?; }
    if grep -qi 'x11\|display' "$work/out.txt"; then
      if [ "$starts" -eq 1 ]; then
        echo "quorvel could not reach the display: $(head -n 1 "$work/out.txt")" >&2
        exit 75
      fi
      return 1
    fi
    fail "no window appeared (start $starts, exit status $status if it ended)"
  fi
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win" || true
}

# Waits until the program has ended; its exit status must be 0.
ended() {
  local status=0
  for _ in $(seq 1 "${1:-100}"); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
  return 0
}

# Every saved song must read back: the converter shares the reader.
check_saves() {
  for f in run/saves/*.plix; do
    [ -f "$f" ] || continue
    case "$(basename "$f")" in empty.plix|cut.plix) continue ;; esac
    cp "$f" check/song.plix
    "$plixtomid" check/song.plix > check/out.txt 2>&1 || true
    grep -q "Finished exporting" check/out.txt || fail "saved song $(basename "$f") does not read back: $(cat check/out.txt)"
  done
}

keys=(Up Down Left Right Up+Right Down+Left b b b space l r y a x plus minus KP_Add KP_Subtract Return)

# The top row of buttons (New, Del, Save, Load, the tools, NewSong): clicked
# more often than chance alone would, so that dialogs open and songs get saved.
buttons=(16 50 84 124 160 185 210 235 258 282)

# One random event as a log line, in $event.
random_event() {
  local r=$((RANDOM % 100))
  if [ "$r" -lt 40 ]; then
    event="key ${keys[$((RANDOM % ${#keys[@]}))]}"
  elif [ "$r" -lt 48 ]; then
    event="click ${buttons[$((RANDOM % ${#buttons[@]}))]} 29"
  elif [ "$r" -lt 50 ]; then
    event="save"  # Save, then START on the filename keyboard
  elif [ "$r" -lt 87 ]; then
    event="click $((RANDOM % 320)) $((RANDOM % 240))"
  else
    event="drag $((RANDOM % 320)) $((RANDOM % 240)) $((RANDOM % 320)) $((RANDOM % 240))"
  fi
}

# Presses are held 100 ms, as a person's would be.
play() {
  set -- $1
  case $1 in
    key) xdotool keydown "$2" sleep 0.1 keyup "$2" ;;
    click) xdotool mousemove --window "$win" "$2" "$3" sleep 0.1 mousedown 1 sleep 0.1 mouseup 1 ;;
    save)  # X (Escape, which also leaves the filename keyboard, where x types) twice
      # closes whatever is open; New and B add a channel (Save needs one)
      xdotool keydown Escape sleep 0.1 keyup Escape sleep 0.05 keydown Escape sleep 0.1 keyup Escape sleep 0.05 \
        mousemove --window "$win" 16 29 sleep 0.15 mousedown 1 sleep 0.1 mouseup 1 sleep 0.1 \
        keydown b sleep 0.1 keyup b sleep 0.1 \
        mousemove --window "$win" 84 29 sleep 0.15 mousedown 1 sleep 0.1 mouseup 1 sleep 0.2 \
        keydown Return sleep 0.1 keyup Return ;;
    drag)
      local mx=$((($2 + $4) / 2)) my=$((($3 + $5) / 2))
      xdotool mousemove --window "$win" "$2" "$3" sleep 0.1 mousedown 1 sleep 0.1 \
        mousemove --window "$win" "$mx" "$my" sleep 0.05 mousemove --window "$win" "$4" "$5" sleep 0.05 mouseup 1 ;;
  esac
}

RANDOM=$seed
replay=()
if [ -n "${QUORVEL_MONKEY_REPLAY:-}" ]; then
  mapfile -t replay < "$QUORVEL_MONKEY_REPLAY"
  events=${#replay[@]}
fi

n=0
starts=1
start
while [ "$n" -lt "$events" ]; do
  if [ ${#replay[@]} -gt 0 ]; then event=${replay[$n]}; else random_event; fi
  n=$((n + 1))
  echo "$event" >> "$log"
  if ! kill -0 "$pid" 2>/dev/null; then
    ended 1 || true
    check_saves
    starts=$((starts + 1))
    start
  fi
  play "$event" 2>/dev/null || kill -0 "$pid" 2>/dev/null || true
  sleep 0.03
done

# A program that still answers ends after START START (closing any dialog
# first, with Escape: on the filename keyboard x types).
if kill -0 "$pid" 2>/dev/null; then
  for _ in 1 2 3 4; do
    xdotool key --window "$win" Escape 2>/dev/null || true
    sleep 0.15
  done
  xdotool keydown Return sleep 0.1 keyup Return sleep 0.3 keydown Return sleep 0.1 keyup Return 2>/dev/null || true
  ended 150 || fail "the program did not end after START START: it froze"
else
  ended 1 || true
fi
check_saves
echo "monkey passed: $events events, seed $seed, $starts start(s), $(ls run/saves | wc -l) entries in saves"
