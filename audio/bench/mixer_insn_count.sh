#!/usr/bin/env bash
# Instructions the mixer's portable paths execute per voice-frame, counted
# under qemu-user (one instruction per translation block, every block's run
# logged, the log kept to the mixer's own functions), for every target the
# program is built for and x86-64 as the peer:
#  - armel: the handheld's ARM920T (ARMv4T), the core of qemu's arm926;
#  - armhf: Debian's baseline (ARMv7-A, VFPv3-D16), the loops a core
#    without NEON takes;
#  - arm64 and x86-64: the portable loops the compiler vectorises.
# Each twice: at the package's level (-O2 -g -DNDEBUG, and for mixer.cpp the
# vectoriser flags audio/CMakeLists.txt gives it) and at -O3, with the ratio
# of the two; the driver (insn_count/mix_buffers.cpp) mixes four buffers of
# 256 frames of 16 voices, edges and bookkeeping included. Unlike the static
# count of arm_loop_count.sh this weighs loops within loops and vector loops
# of any width; like it, it says what a core executes, not how fast. A target
# whose compiler or emulator is missing is left out.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
common=(-std=c++20 -g -DNDEBUG -DQUORVEL_MIXER_NO_SIMD -I"$top")
read -r -a package <<<"-O2 $(sed -n 's/^set(MIXER_LOOP_FLAGS \(.*\))$/\1/p' "$top/audio/CMakeLists.txt")"
buffers=4
frames=$((buffers * 16 * 256))

# name, compiler prefix, emulator, extra flags
targets=(
  "armel|arm-linux-gnueabi-|qemu-arm -cpu arm926|-march=armv4t -mtune=arm920t -marm"
  "armhf|arm-linux-gnueabihf-|qemu-arm|"
  "arm64|aarch64-linux-gnu-|qemu-aarch64|"
  "x86-64|x86_64-linux-gnu-|qemu-x86_64|"
)

# count BINARY MIXER_OBJECT NM EMULATOR... -- ARGS: instructions executed in
# the functions the mixer's object defines.
count() {
  local bin=$1 obj=$2 nm=$3
  shift 3
  local emulator=()
  while [ "$1" != -- ]; do
    emulator+=("$1")
    shift
  done
  shift
  local ranges
  ranges=$("$nm" -S --defined-only "$bin" | awk -v names="$("$nm" --defined-only "$obj" |
    awk '$2 ~ /^[tTwW]$/ { print $3 }')" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    NF == 4 && $3 ~ /^[tTwW]$/ && ($4 in wanted) { printf "%s0x%s+0x%s", sep, $1, $2; sep = "," }')
  "${emulator[@]}" -singlestep -d nochain,exec -dfilter "$ranges" -D "$out/log" "$bin" "$@" \
    >/dev/null
  grep -c '^Trace' "$out/log"
  rm -f "$out/log"
}

declare -A figure
names=()
for t in "${targets[@]}"; do
  IFS='|' read -r name prefix emulator extra <<<"$t"
  cxx=${prefix}g++ nm=${prefix}nm
  read -r -a emu <<<"$emulator"
  if ! command -v "$cxx" >/dev/null || ! command -v "${emu[0]}" >/dev/null; then
    echo "$name: $cxx or ${emu[0]} not found, left out" >&2
    continue
  fi
  # shellcheck disable=SC2086 # the extra flags are words
  "$cxx" "${common[@]}" -O2 $extra -c "$top/audio/bench/insn_count/mix_buffers.cpp" \
    -o "$out/$name-driver.o"
  for level in package O3; do
    flags=("${package[@]}")
    [ $level = O3 ] && flags=(-O3)
    # shellcheck disable=SC2086
    "$cxx" "${common[@]}" "${flags[@]}" $extra -c "$top/audio/mixer.cpp" -o "$out/$name-$level.o"
    # shellcheck disable=SC2086
    "$cxx" -static $extra "$out/$name-driver.o" "$out/$name-$level.o" -o "$out/$name-$level"
    for path in 0 1; do  # MixPath::PortableWords, PortableHalfwords
      for shift in 0 1; do
        n=$(count "$out/$name-$level" "$out/$name-$level.o" "$nm" "${emu[@]}" -- $path $shift $buffers)
        figure[$name,$level,$path,$shift]=$n
      done
    done
  done
  names+=("$name")
done

echo "Mixer portable paths: instructions executed per voice-frame under qemu (package: -O2)"
printf '%-30s' "path, soft clipping"
for name in "${names[@]}"; do printf '%24s' "$name pkg / O3 = x"; done
echo
for path in 1 0; do
  for shift in 0 1; do
    label=$([ $path = 0 ] && echo portable-words || echo portable-halfwords)
    printf '%-30s' "$label, $([ $shift = 0 ] && echo off || echo on)"
    for name in "${names[@]}"; do
      awk -v p="${figure[$name,package,$path,$shift]}" -v o="${figure[$name,O3,$path,$shift]}" \
        -v f=$frames 'BEGIN { printf "%10.2f %6.2f %6.3f", p / f, o / f, p / o }'
    done
    echo
  done
done
