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

# ThreadSanitizer (clang): the app tests, in which the real audio callback
# runs beside the main thread. (The end-to-end session is built too and can
# be run with ctest -L e2e; in the clang build the window does not yet take
# mouse clicks, so it is not part of this step.)
start=$SECONDS
dir="$top/build/tsan"
echo "== tsan build"
cmake -S "$top" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_TSAN=ON \
  -DQUORVEL_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$jobs" --target app_tests quorvel make_background make_kit
echo "== tsan tests"
if ! ctest --test-dir "$dir" --output-on-failure -j"$jobs" -L '^app_tests$'; then
  status=1
fi
echo "== tsan: $((SECONDS - start)) s"

# Every fuzz harness for a minute (clang, ASan + UBSan); scripts/fuzz.sh runs
# one for longer.
start=$SECONDS
echo "== fuzz smoke"
if ! "$top/scripts/fuzz.sh" --smoke 60; then
  status=1
fi
echo "== fuzz smoke: $((SECONDS - start)) s"
exit $status
