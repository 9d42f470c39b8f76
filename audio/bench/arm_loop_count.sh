#!/usr/bin/env bash
# Instructions per voice-frame in the mixer's inner loops as the handheld
# runs them: the portable halfword path built for the GP2X's ARM920T (ARMv4T,
# no vector unit) at the project's release flags, counted from objdump.
# Every loop handles two frames a round, so its length is halved.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cxx=${CXX_ARM:-arm-linux-gnueabi-g++}
objdump=${OBJDUMP_ARM:-arm-linux-gnueabi-objdump}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cxx" -std=c++20 -O2 -g -DNDEBUG -march=armv4t -mtune=arm920t -marm -I"$top" \
  -c "$top/audio/mixer.cpp" -o "$out/mixer.o"
"$objdump" -d -C --no-show-raw-insn "$out/mixer.o" > "$out/mixer.s"
# In each mixHalves<backward, shifted, narrow> the loop is the span from the
# target of the one backward conditional branch to that branch.
python3 - "$out/mixer.s" <<'PY'
import re, sys
fn = None
for line in open(sys.argv[1]):
    m = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
    if m:
        fn = m.group(1) if "mixHalves<" in m.group(1) else None
        continue
    m = re.match(r"^\s+([0-9a-f]+):\s+(b(?:ne|eq|lt|gt|le|ge|cc|cs|hi|ls|mi|pl))\s+([0-9a-f]+)", line)
    if fn and m and int(m.group(3), 16) < int(m.group(1), 16):
        n = (int(m.group(1), 16) - int(m.group(3), 16)) // 4 + 1
        name = re.sub(r"\(.*", "", fn[fn.index("mixHalves<"):])
        print(f"{name:<34} {n:3d} instructions for 2 frames: {n / 2:.1f} per voice-frame")
PY
