#!/usr/bin/env bash
# Builds and runs every test twice: a normal build and an AddressSanitizer +
# UBSan build. Benchmarks are built (not run) in the normal build.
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
exit $status
