#!/usr/bin/env bash
# Runs a libFuzzer harness of fuzz/ for a while (clang, ASan + UBSan):
#   scripts/fuzz.sh NAME SECONDS [libFuzzer options...]
#   scripts/fuzz.sh --smoke SECONDS     every harness that long, two at a time
# NAME is one of: song_reader config sample plixtomid listing recovery plixtowav. The committed
# seeds (fuzz/corpus/NAME) are read; what the run finds goes to
# build/fuzz/corpus/NAME, and a failing input to build/fuzz/artifacts/. The
# last lines give the executions and the coverage reached.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build/fuzz"
harnesses=(song_reader config sample plixtomid listing recovery plixtowav)

usage() {
  echo "usage: $0 NAME SECONDS [libFuzzer options...] | $0 --smoke SECONDS" >&2
  echo "harnesses: ${harnesses[*]}" >&2
  exit 2
}
[ $# -ge 2 ] || usage

build() {
  cmake -S "$top" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" --target "${@/#/fuzz_}" >/dev/null
}

# run NAME SECONDS [options...]: prints one summary line; fails on a finding.
run() {
  local name=$1 seconds=$2
  shift 2
  local corpus="$dir/corpus/$name" log="$dir/logs/$name.log"
  mkdir -p "$corpus" "$dir/artifacts" "$dir/logs"
  local status=0
  LSAN_OPTIONS="suppressions=$top/cmake/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy \
    "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2560 \
      -timeout=30 -artifact_prefix="$dir/artifacts/$name-" "$@" "$corpus" "$top/fuzz/corpus/$name" \
      > "$log" 2>&1 || status=$?
  local runs cov ft
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  echo "fuzz $name: ${runs:-?} executions in ${seconds} s, coverage ${cov:-?} edges, ${ft:-?} features, corpus $(ls "$corpus" | wc -l) inputs"
  if [ "$status" -ne 0 ]; then
    echo "fuzz $name FAILED (status $status); log $log:" >&2
    grep -A 30 -E 'ERROR|contract broken|runtime error' "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
    return 1
  fi
}

if [ "$1" = "--smoke" ]; then
  seconds=$2
  build "${harnesses[@]}"
  status=0
  pids=()
  # Two at a time: the test command runs on two cores.
  for ((i = 0; i < ${#harnesses[@]}; i += 2)); do
    pids=()
    for name in "${harnesses[@]:i:2}"; do
      # A fixed seed: the smoke replays the same inputs on every run.
      run "$name" "$seconds" -seed=1 &
      pids+=($!)
    done
    for p in "${pids[@]}"; do wait "$p" || status=1; done
  done
  exit $status
fi

name=$1
seconds=$2
shift 2
[[ " ${harnesses[*]} " == *" $name "* ]] || usage
build "$name"
run "$name" "$seconds" "$@"
