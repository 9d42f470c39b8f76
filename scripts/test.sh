#!/usr/bin/env bash
# Builds and runs every test twice: a normal build and an AddressSanitizer +
# UBSan build. Benchmarks are built (not run) in the normal build. Then the
# mixer's tests once more in a build without its x86 vector paths.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

jobs=$(nproc 2>/dev/null || echo 2)
status=0
for variant in normal asan; do
  dir="$top/build/$variant"
  if [ "$variant" = asan ]; then
    flags=(-DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  else
    flags=(-DQUORVEL_SANITIZE=OFF -DQUORVEL_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  fi
  echo "== $variant build"
  cmake -S "$top" -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== $variant tests"
  if ! ctest --test-dir "$dir" --output-on-failure -j"$jobs"; then
    status=1
  fi
done
# The mixer once more with only its portable paths built in, against the
# same frame-by-frame reference.
dir="$top/build/simd-off"
echo "== mixer without vector paths"
cmake -S "$top" -B "$dir" -DQUORVEL_MIXER_SIMD=OFF -DQUORVEL_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$jobs" --target audio_tests
if ! ctest --test-dir "$dir" --output-on-failure -j"$jobs" -R 'Mix'; then
  status=1
fi
exit $status
