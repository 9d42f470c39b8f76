#!/usr/bin/env bash
# Builds and runs every test, part by part, and prints how long each part took.
#
#   ./scripts/test.sh            every part
#   ./scripts/test.sh asan cross-s390x   only the parts with these keys
#
# A part is one line at the bottom: `part KEY "what it is" command...`. A part
# that fails is reported and the remaining parts still run; the exit status is
# non-zero when any part failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cross || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
selected=("$@")
status=0
summary=()

part() {
  local key=$1 title=$2
  shift 2
  if [ ${#selected[@]} -gt 0 ] && [[ " ${selected[*]} " != *" $key "* ]]; then
    return 0
  fi
  echo "== [$key] $title"
  local start=$SECONDS result=ok
  if ! "$@"; then
    result=FAILED
    status=1
  fi
  local took=$((SECONDS - start))
  summary+=("$(printf '%-14s %-46s %4dm%02ds  %s' "$key" "$title" $((took / 60)) $((took % 60)) "$result")")
  echo "== [$key] $result after ${took}s"
}

# Configures, builds and runs the tests of one native build folder.
build_and_test() {
  local dir="$top/build/$1"
  shift
  cmake -S "$top" -B "$dir" "$@" >/dev/null &&
    cmake --build "$dir" -j"$jobs" &&
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

# GoogleTest for one cross target, built once from Debian's sources and kept
# in the build folder.
cross_gtest() {
  local arch=$1 prefix="$top/build/gtest-$1"
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return 0
  cmake -S /usr/src/googletest -B "$top/build/gtest-$arch-build" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib >/dev/null &&
    cmake --build "$top/build/gtest-$arch-build" -j"$jobs" >/dev/null &&
    cmake --install "$top/build/gtest-$arch-build" >/dev/null
}

# The parts without SDL (song model and files, converter, mixer and step
# actions) built for another CPU, their tests run under qemu-user.
cross_build_and_test() {
  local arch=$1 dir="$top/build/cross-$1"
  cross_gtest "$arch" || return 1
  cmake -S "$top" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_PORTABLE_ONLY=ON -DQUORVEL_BENCH=OFF \
    -DQUORVEL_WERROR=OFF -DGTest_DIR="$top/build/gtest-$arch/lib/cmake/GTest" >/dev/null &&
    cmake --build "$dir" -j"$jobs" &&
    ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

# The whole program built for arm64 or armhf (Debian's cross compiler and
# multiarch libraries) in the folder scripts/package.sh packs from, and every
# test run under qemu-user: the app, audio, ui, song and tool tests, the
# fixtures the x86-64 build wrote, and the end-to-end session on a virtual X
# server. No benchmarks: they would measure the emulator.
build_whole_cross() {
  local arch=$1 dir start=$SECONDS
  dir=$("$top/scripts/cross_configure.sh" "$arch") && cmake --build "$dir" -j"$jobs" || return 1
  echo "== [cross-$arch] built in $((SECONDS - start))s"
}
test_whole_cross() {
  local arch=$1 start=$SECONDS
  ctest --test-dir "$top/build/cross-$arch" --output-on-failure -j"$jobs" --no-tests=error ||
    return 1
  echo "== [cross-$arch] tests ran in $((SECONDS - start))s"
  # -- package step for $arch goes here (scripts/package.sh packs build/cross-$arch) --
}
cross_whole() { build_whole_cross "$1" && test_whole_cross "$1"; }

# The handheld build (real platform calls) compiled and linked for its CPU.
# Debian has no SDL 1.2 or libsndfile for arm without multiarch, so it links
# against stand-ins: the host's (architecture-neutral) headers and shared
# libraries with one empty function per function those headers declare. A
# call to anything SDL 1.2 or libsndfile does not declare fails to link.
gp2x_stubs() {
  local stub="$top/build/gp2x-stubs"
  [ -f "$stub/lib/pkgconfig/sndfile.pc" ] && return 0
  rm -rf "$stub" && mkdir -p "$stub/include" "$stub/lib/pkgconfig" &&
    cp -rp /usr/include/SDL "$stub/include/" && cp -p /usr/include/sndfile.h "$stub/include/" &&
    grep -ho 'SDLCALL *[A-Za-z_][A-Za-z0-9_]* *(' /usr/include/SDL/*.h |
    sed 's/SDLCALL *//; s/ *(//' | sort -u | sed 's/.*/void &(void) {}/' >"$stub/sdl.c" &&
    grep -hoE '^[A-Za-z_][A-Za-z_0-9 	*]*[ 	*]sf_[a-z_0-9]+[ 	]*\(' /usr/include/sndfile.h |
    grep -oE 'sf_[a-z_0-9]+' | sort -u | sed 's/.*/void &(void) {}/' >"$stub/sndfile.c" &&
    arm-linux-gnueabi-gcc -shared -fPIC -fno-builtin -o "$stub/lib/libSDL.so" "$stub/sdl.c" &&
    arm-linux-gnueabi-gcc -shared -fPIC -fno-builtin -o "$stub/lib/libsndfile.so" "$stub/sndfile.c" &&
    printf '%s\n' "Name: sdl" "Description: SDL 1.2 stand-in" "Version: 1.2.68" \
      "Cflags: -I$stub/include/SDL -D_GNU_SOURCE=1 -D_REENTRANT" "Libs: -L$stub/lib -lSDL" \
      >"$stub/lib/pkgconfig/sdl.pc" &&
    printf '%s\n' "Name: sndfile" "Description: libsndfile stand-in" "Version: 1.2.0" \
      "Cflags: -I$stub/include" "Libs: -L$stub/lib -lsndfile" >"$stub/lib/pkgconfig/sndfile.pc"
}

gp2x_build() {
  local stub="$top/build/gp2x-stubs" dir="$top/build/gp2x"
  gp2x_stubs || return 1
  PKG_CONFIG_LIBDIR="$stub/lib/pkgconfig" PKG_CONFIG_PATH="" \
    cmake -S "$top" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-armel.cmake" \
    -DCMAKE_EXE_LINKER_FLAGS="-L$stub/lib" \
    -DCMAKE_BUILD_TYPE=Release -DQUORVEL_GP2X=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF \
    -DQUORVEL_WERROR=OFF >/dev/null &&
    cmake --build "$dir" -j"$jobs" --target quorvel &&
    file "$dir/app/quorvel" | grep -q 'ARM, EABI5'
}

tsan_build_and_test() {
  local dir="$top/build/tsan"
  cmake -S "$top" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_TSAN=ON \
    -DQUORVEL_BENCH=OFF -DQUORVEL_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build "$dir" -j"$jobs" --target app_tests quorvel make_background make_kit layout_points close_request &&
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" -R '^(app_tests|e2e_session)$'
}

# The normal build keeps warnings as errors (our own test command is where they
# help); it also builds the benchmarks without running them.
part normal "normal build + tests (-Werror, benchmarks built)" \
  build_and_test normal -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=OFF -DQUORVEL_BENCH=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
part asan "AddressSanitizer + UBSan build + tests" \
  build_and_test asan -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
# A plain Release build as users and packagers make it: no -Werror, since
# other compilers and optimisation levels warn differently.
part release "plain Release build + tests" \
  build_and_test release -DQUORVEL_WERROR=OFF -DQUORVEL_SANITIZE=OFF -DQUORVEL_BENCH=ON \
  -DCMAKE_BUILD_TYPE=Release
# The mixer with only its portable paths built in, against the same
# frame-by-frame reference: what every processor without the x86 paths runs.
simd_off() {
  local dir="$top/build/simd-off"
  cmake -S "$top" -B "$dir" -DQUORVEL_PORTABLE_ONLY=ON -DQUORVEL_MIXER_SIMD=OFF \
    -DQUORVEL_BENCH=OFF -DQUORVEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
    cmake --build "$dir" -j"$jobs" --target audio_core_tests &&
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" --no-tests=error -R '^audio_core_tests$'
}
part simd-off "mixer without its x86 vector paths + tests" simd_off
part cross-armel "armel (ARMv4T) portable parts + tests, qemu-arm" cross_build_and_test armel
part cross-s390x "s390x (big-endian) portable parts + tests, qemu-s390x" cross_build_and_test s390x
part cross-arm64 "arm64 whole program + all tests, qemu-aarch64" cross_whole arm64
part cross-armhf "armhf whole program + all tests, qemu-arm" cross_whole armhf
part gp2x "GP2X build compiled and linked for armel" gp2x_build
# ThreadSanitizer (clang): the app tests, in which the real audio callback
# runs beside the main thread, and the end-to-end session on the real window
# (keys, clicks, playback, saving and loading with the audio thread running).
part tsan "ThreadSanitizer build (clang) + app tests + end-to-end session" tsan_build_and_test
part fuzz "a minute of each fuzz harness (clang, ASan + UBSan)" "$top/scripts/fuzz.sh" --smoke 60

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
exit $status
