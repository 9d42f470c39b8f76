#!/usr/bin/env bash
# Builds and runs the window measurement: quorvel in a real X window (a
# virtual X server of its own), at 3x scale as the README runs it and at 1x,
# stopped with nothing changing and playing an eight-channel song at 140 BPM,
# taking turns in one run with two tiny SDL 1.2 peers in the same kind of
# window: one that draws once and waits for events (bench/peer_waiting.cpp),
# one that blits and flips the whole screen every 10 ms
# (bench/peer_flipping.cpp). Prints each one's processor share of one core
# (its own counters, every thread), the X server's share while it ran, the
# ratios and targets, quorvel's mean step lateness and the bytes it handed
# to the display per second.
# Usage: scripts/measure_window.sh [build-dir [rounds [seconds-per-run]]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/normal}
rounds=${2:-3}
seconds=${3:-4}

if [ -z "${QUORVEL_MEASURE_INNER:-}" ]; then
  cmake -S "$top" -B "$build" >/dev/null
  cmake --build "$build" --target measure_playback peer_waiting peer_flipping -j2 >/dev/null
  # quorvel ends without a sound device; the dummy driver's audio thread
  # still mixes every buffer.
  if [ -z "${SDL_AUDIODRIVER:-}" ] && ! ls /dev/snd/pcm* >/dev/null 2>&1; then
    export SDL_AUDIODRIVER=dummy
  fi
  exec env QUORVEL_MEASURE_INNER=1 "$top/app/e2e/xserver.sh" 1280x1024x24 "$0" "$build" \
    "$rounds" "$seconds"
fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT
cases=("quorvel idle" "waiting peer" "quorvel playing" "flipping peer")
run_case() {  # SCALE CASE: one run, its figures appended to the results
  local scale=$1 what=$2 line
  case $what in
    "quorvel idle") line=$("$build/app/measure_playback" --window idle "$seconds") ;;
    "quorvel playing") line=$("$build/app/measure_playback" --window playing "$seconds") ;;
    "waiting peer") line=$("$build/app/peer_waiting" "$seconds") ;;
    "flipping peer") line=$("$build/app/peer_flipping" "$seconds") ;;
  esac
  echo "$scale|$what|$(echo "$line" | tail -n 1)" >>"$results"
}

load_start=$(cut -d' ' -f1 /proc/loadavg)
for ((round = 0; round < rounds; round++)); do
  for scale in 3 1; do
    for ((k = 0; k < ${#cases[@]}; k++)); do
      what=${cases[$(((round + k) % ${#cases[@]}))]}
      SDL12COMPAT_WINDOW_SCALING=$scale run_case "$scale" "$what"
    done
  done
done
load_end=$(cut -d' ' -f1 /proc/loadavg)

echo "rounds: $rounds of $seconds s per program, taking turns; load average $load_start at the start, $load_end at the end ($(nproc) cores)"
awk -F'|' '
  {
    key = $1 "|" $2
    n = split($3, f, " ")
    for (i = 1; i < n; i += 2) sum[key, f[i]] += f[i + 1]
  }
  function share(key, what) { return (sum[key, "wall"] > 0 ? 100 * sum[key, what] / sum[key, "wall"] : 0) }
  END {
    printf "%-6s %-16s %10s %12s %10s %14s\n", "scale", "program", "own CPU %", "main thread", "Xvfb CPU %", "display B/s"
    for (s = 3; s >= 1; s -= 2) {
      split("quorvel idle|waiting peer|quorvel playing|flipping peer", names, "|")
      for (i = 1; i <= 4; i++) {
        key = s "|" names[i]
        bytes = (names[i] ~ /quorvel/ ? sprintf("%.0f", sum[key, "bytes"] / sum[key, "wall"]) : "-")
        main = (names[i] ~ /quorvel/ ? sprintf("%.2f", share(key, "main")) : "-")
        printf "%-6s %-16s %10.2f %12s %10.2f %14s\n", s "x", names[i], share(key, "cpu"), main, share(key, "xserver"), bytes
      }
    }
    print ""
    ok = 1
    for (s = 3; s >= 1; s -= 2) {
      qi = share(s "|quorvel idle", "cpu"); pw = share(s "|waiting peer", "cpu")
      qp = share(s "|quorvel playing", "cpu"); pf = share(s "|flipping peer", "cpu")
      ti = 2 * pw > 1 ? 2 * pw : 1
      tp = pf / 2 > 3 ? pf / 2 : 3
      printf "%dx idle: %.2f %% = %.2fx the waiting peer; target at most %.2f %% (2x the peer or 1 %%): %s\n", s, qi, (pw > 0 ? qi / pw : 0), ti, (qi <= ti ? "met" : "MISSED")
      printf "%dx playing: %.2f %% = %.2fx the flipping peer; target at most %.2f %% (half the peer or 3 %%): %s\n", s, qp, (pf > 0 ? qp / pf : 0), tp, (qp <= tp ? "met" : "MISSED")
      key = s "|quorvel playing"
      printf "%dx playing: %d steps, mean lateness %.3f ms (target below 1), %.0f passes a second (idle: %.1f)\n", s, sum[key, "steps"], (sum[key, "steps"] > 0 ? sum[key, "lateness"] / sum[key, "steps"] : 0), sum[key, "passes"] / sum[key, "wall"], sum[s "|quorvel idle", "passes"] / sum[s "|quorvel idle", "wall"]
    }
  }' "$results"
