#!/usr/bin/env bash
# Builds and runs every test, part by part, and prints how long each part took.
#
#   ./scripts/test.sh            every part
#   ./scripts/test.sh asan cross-s390x   only the parts with these keys
#
# A part is one line at the bottom: `part KEY "what it is" BUILD... [:: TEST...]`.
# A part's tests run while the next part builds: much of a test run waits
# (on the real window, on held presses, on qemu's start-up) and leaves a core
# idle that compiling fills, and the tests are made to pass on a busy machine.
# Only one part's tests run at a time, and their output is printed in one
# piece when they end. A part that fails is reported and the remaining parts
# still run; the exit status is non-zero when any part failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" cross || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
selected=("$@")
status=0
summary=()
logs="$top/build/test-logs"
mkdir -p "$logs"
started=$SECONDS

# The part whose tests run in the background: key, title, build time, pid.
bg_key="" bg_title="" bg_built=0 bg_pid=""

record() {
  local key=$1 title=$2 built=$3 tested=$4 result=$5
  [ "$result" = ok ] || status=1
  summary+=("$(printf '%-13s %-58s build %3dm%02ds  tests %3dm%02ds  %s' "$key" "$title" \
    $((built / 60)) $((built % 60)) $((tested / 60)) $((tested % 60)) "$result")")
  echo "== [$key] $result (build ${built}s, tests ${tested}s)"
}

# Waits for the tests running in the background, prints their output and
# records the part.
finish_tests() {
  [ -n "$bg_pid" ] || return 0
  local result=ok
  wait "$bg_pid" || result=FAILED
  echo "== [$bg_key] tests:"
  cat "$logs/$bg_key.log"
  record "$bg_key" "$bg_title" "$bg_built" "$(cat "$logs/$bg_key.took" 2>/dev/null || echo 0)" "$result"
  bg_pid=""
}

part() {
  local key=$1 title=$2
  shift 2
  if [ ${#selected[@]} -gt 0 ] && [[ " ${selected[*]} " != *" $key "* ]]; then
    return 0
  fi
  local build=() tests=()
  while [ $# -gt 0 ] && [ "$1" != "::" ]; do build+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  tests=("$@")
  echo "== [$key] $title"
  local start=$SECONDS
  if ! "${build[@]}"; then
    finish_tests
    record "$key" "$title" $((SECONDS - start)) 0 "FAILED (build)"
    return 0
  fi
  local built=$((SECONDS - start))
  finish_tests
  if [ ${#tests[@]} -eq 0 ]; then
    record "$key" "$title" "$built" 0 ok
    return 0
  fi
  echo "== [$key] built after ${built}s; its tests run beside the next part"
  bg_key=$key bg_title=$title bg_built=$built
  (
    begin=$SECONDS
    "${tests[@]}"
    rc=$?
    echo $((SECONDS - begin)) >"$logs/$key.took"
    exit $rc
  ) >"$logs/$key.log" 2>&1 &
  bg_pid=$!
}

# Debug information in the test builds is line tables only (-g1): enough for
# every backtrace a sanitizer or a failing test prints, and a quarter less
# compiling than full debug information.
g1=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

# Configures and builds one native build folder; run_tests runs its tests.
build_native() {
  local dir="$top/build/$1"
  shift
  cmake -S "$top" -B "$dir" "$@" >/dev/null &&
    cmake --build "$dir" -j"$jobs"
}
run_tests() {
  local dir="$top/build/$1"
  shift
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@"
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
build_portable_cross() {
  local arch=$1 dir="$top/build/cross-$1"
  cross_gtest "$arch" || return 1
  cmake -S "$top" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "${g1[@]}" -DQUORVEL_PORTABLE_ONLY=ON -DQUORVEL_BENCH=OFF \
    -DQUORVEL_WERROR=OFF -DGTest_DIR="$top/build/gtest-$arch/lib/cmake/GTest" >/dev/null &&
    cmake --build "$dir" -j"$jobs"
}

# The whole program built for arm64 or armhf (Debian's cross compiler and
# multiarch libraries) in the folder scripts/package.sh packs from, and every
# test run under qemu-user: the app, audio, ui, song and tool tests, the
# fixtures the x86-64 build wrote, and the end-to-end session on a virtual X
# server. No benchmarks: they would measure the emulator.
# The package test (install_tree) is among those tests: it packs the .deb
# from this same build, as scripts/package.sh ARCH does, and checks it.
build_whole_cross() {
  local dir
  dir=$("$top/scripts/cross_configure.sh" "$1") && cmake --build "$dir" -j"$jobs"
}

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

build_tsan() {
  local dir="$top/build/tsan"
  cmake -S "$top" -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_TSAN=ON \
    -DQUORVEL_BENCH=OFF -DQUORVEL_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${g1[@]}" >/dev/null &&
    cmake --build "$dir" -j"$jobs" --target app_tests quorvel make_background make_kit layout_points close_request
}

# The programs linked with link-time optimisation, where GCC sees every
# translation unit at once and reports a type defined differently in two of
# them (-Wodr) or a function or variable declared with different types
# (-Wlto-type-mismatch): either fails the link, and any such report in the
# output fails the part.
build_odr() {
  local dir="$top/build/odr" log="$logs/odr-link.log"
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON \
    -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF -DQUORVEL_WERROR=OFF \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wodr -Werror=odr -Werror=lto-type-mismatch" >/dev/null || return 1
  cmake --build "$dir" -j"$jobs" --target quorvel plixtomid plixtowav make_background make_kit \
    make_icon 2>&1 | tee "$log" || return 1
  if grep -qE 'One Definition Rule|\[-W(error=)?(odr|lto-type-mismatch)\]' "$log"; then
    echo "a one-definition break (above)" >&2
    return 1
  fi
}

# The handheld build (-DQUORVEL_GP2X=ON) for this machine, to run the app, ui
# and audio tests as the handheld builds the program: its own clock,
# questions and one-line browser, the desktop's additions left out. The
# platform's calls (mixer, mmuhack, system menu) go to the tests' recording
# double; the real ones are linked only into the programs.
build_handheld() {
  local dir="$top/build/handheld"
  cmake -S "$top" -B "$dir" -DQUORVEL_GP2X=ON -DQUORVEL_WERROR=ON -DQUORVEL_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug "${g1[@]}" >/dev/null &&
    cmake --build "$dir" -j"$jobs" --target app_tests app_heap_tests ui_tests audio_tests \
      audio_core_tests
}

# The house style, checked first: a file the formatter would change fails.
part format "C++ files in the house style (clang-format)" "$top/scripts/check_format.sh"
# The includes inside app/ point one way: no unit reaches itself again.
part includes "no include circle between the units of app/" "$top/scripts/check_includes.sh"
# The clang-tidy profile of .clang-tidy over the program and tools: any
# finding fails (a deliberate one carries a NOLINT comment saying why).
part tidy "clang-tidy over the program and tools (.clang-tidy)" "$top/scripts/check_tidy.sh"
# A one-definition break found at the link.
part odr "programs linked with -flto -Wodr (one-definition breaks)" build_odr
# The normal build is a plain Release build, as users and packagers make it,
# with warnings as errors (our own test command is where they help; other
# compilers warn differently, so only this build makes them errors). It also
# builds the benchmarks without running them.
part normal "Release build + tests (-Werror, benchmarks built)" \
  build_native normal -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=OFF -DQUORVEL_BENCH=ON \
  -DCMAKE_BUILD_TYPE=Release :: run_tests normal
# Its tests include the random-input run on the real window, the longest
# test run of all: the longest build comes next to fill its waits, and the
# parts after it alternate long builds with long test runs likewise.
part asan "AddressSanitizer + UBSan build + tests" \
  build_native asan -DQUORVEL_WERROR=ON -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug "${g1[@]}" :: run_tests asan
part cross-arm64 "arm64 whole program + all tests + package, qemu-aarch64" \
  build_whole_cross arm64 :: run_tests cross-arm64 --no-tests=error
# ThreadSanitizer (clang): the app tests, in which the real audio callback
# runs beside the main thread, and the end-to-end session on the real window
# (keys, clicks, playback, saving and loading with the audio thread running).
part tsan "ThreadSanitizer build (clang) + app tests + end-to-end session" \
  build_tsan :: run_tests tsan -R '^(app_tests|e2e_session)$'
part cross-armhf "armhf whole program + all tests + package, qemu-arm" \
  build_whole_cross armhf :: run_tests cross-armhf --no-tests=error
part cross-armel "armel (ARMv4T) portable parts + tests, qemu-arm" \
  build_portable_cross armel :: run_tests cross-armel
part cross-s390x "s390x (big-endian) portable parts + tests, qemu-s390x" \
  build_portable_cross s390x :: run_tests cross-s390x
# The mixer with only its portable paths built in, against the same
# frame-by-frame reference: what every processor without the x86 paths runs.
build_simd_off() {
  cmake -S "$top" -B "$top/build/simd-off" -DQUORVEL_PORTABLE_ONLY=ON -DQUORVEL_MIXER_SIMD=OFF \
    -DQUORVEL_BENCH=OFF -DQUORVEL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "${g1[@]}" >/dev/null &&
    cmake --build "$top/build/simd-off" -j"$jobs" --target audio_core_tests
}
part simd-off "mixer without its x86 vector paths + tests" \
  build_simd_off :: run_tests simd-off --no-tests=error -R '^audio_core_tests$'
part handheld "handheld mode on x86-64 + app, ui and audio tests" \
  build_handheld :: run_tests handheld --no-tests=error \
  -R '^(app_tests|app_heap_tests|ui_tests|audio_tests|audio_core_tests)$'
part gp2x "GP2X build compiled and linked for armel" gp2x_build
part fuzz "a minute of each fuzz harness (clang, ASan + UBSan)" "$top/scripts/fuzz.sh" --smoke 60
finish_tests

echo
echo "== summary (whole run $(((SECONDS - started) / 60))m$(((SECONDS - started) % 60))s)"
printf '%s\n' "${summary[@]}"
exit $status
