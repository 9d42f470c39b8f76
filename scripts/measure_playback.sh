#!/usr/bin/env bash
# Builds and runs the playback measurement: quorvel's main loop playing an
# eight-channel song at 140 BPM on SDL's dummy drivers, taking turns with a
# minimal SDL loop that blits and flips 100 times a second. Prints the
# processor share of each, their ratio (target at most 1.3x) and the mean
# step lateness (target below 1 ms).
# Usage: scripts/measure_playback.sh [build-dir [rounds [seconds-per-round]]]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/normal}
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" --target measure_playback -j2 >/dev/null
"$build/app/measure_playback" "${@:2}"
