#!/usr/bin/env bash
# Builds and runs the playback measurement: quorvel's main loop playing an
# eight-channel song for ten seconds on SDL's dummy drivers. Prints the CPU
# share of one core (target below 10 %) and the mean step lateness (target
# below 2 ms). Usage: scripts/measure_playback.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/normal}
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" --target measure_playback -j2 >/dev/null
"$build/app/measure_playback"
