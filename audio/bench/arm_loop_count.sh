#!/usr/bin/env bash
# Instructions per voice-frame in the mixer's inner loops, counted from
# objdump, for every ARM target the program is built for and, as the peers,
# for x86-64:
#  - armel: the handheld's ARM920T (ARMv4T, no vector unit), portable loops;
#  - armhf: Debian's baseline (ARMv7-A, Thumb-2, VFPv3-D16), its portable
#    loops and the NEON ones it chooses where the core has the unit;
#  - arm64: the portable loops (vectorised by the compiler) and the NEON ones;
#  - x86-64: the portable loops at the SSE2 baseline and the SSE2 and AVX2 ones.
# Each at the project's release flags (-O2 -g -DNDEBUG, and for mixer.cpp the
# vectoriser flags audio/CMakeLists.txt gives it) with Debian's cross
# compilers; a target whose compiler is missing is left out. A loop's length
# is the span from the target of its backward branch to that branch, divided
# by the frames one round of it mixes. Counts are static: a figure says what
# the core executes per frame of a long voice, not how fast it does so.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
flags=(-std=c++20 -O2 -g -DNDEBUG -I"$top")
read -r -a mixer_flags <<<"$(sed -n 's/^set(MIXER_LOOP_FLAGS \(.*\))$/\1/p' "$top/audio/CMakeLists.txt")"

# name, compiler, objdump, extra flags
targets=(
  "armel|${CXX_ARMEL:-arm-linux-gnueabi-g++}|${OBJDUMP_ARMEL:-arm-linux-gnueabi-objdump}|-march=armv4t -mtune=arm920t -marm"
  "armhf|${CXX_ARMHF:-arm-linux-gnueabihf-g++}|${OBJDUMP_ARMHF:-arm-linux-gnueabihf-objdump}|"
  "arm64|${CXX_ARM64:-aarch64-linux-gnu-g++}|${OBJDUMP_ARM64:-aarch64-linux-gnu-objdump}|"
  "x86-64|${CXX_X86:-x86_64-linux-gnu-g++}|${OBJDUMP_X86:-objdump}|"
)
names=()
for t in "${targets[@]}"; do
  IFS='|' read -r name cxx objdump extra <<<"$t"
  if ! command -v "$cxx" >/dev/null || ! command -v "$objdump" >/dev/null; then
    echo "$name: $cxx or $objdump not found, left out" >&2
    continue
  fi
  for src in mixer mixer_x86 mixer_neon; do
    own=()
    [ "$src" = mixer ] && own=("${mixer_flags[@]}")
    # shellcheck disable=SC2086 # the extra flags are words
    "$cxx" "${flags[@]}" $extra "${own[@]}" -c "$top/audio/$src.cpp" -o "$out/$name-$src.o"
    "$objdump" -d -C --no-show-raw-insn "$out/$name-$src.o" >>"$out/$name.s"
  done
  names+=("$name")
done

python3 - "$out" "${names[@]}" <<'PY'
import re, sys
folder, targets = sys.argv[1], sys.argv[2:]
# Frames one round of each loop mixes, by function (the block sizes in
# audio/mixer.cpp, mixer_x86.cpp and mixer_neon.cpp).
frames = {"mixHalves": 2, "mixWords": 8, "mixBlocksFrom": 16, "mixBlocksSse2": 4,
          "mixBlocksAvx2": 16}
path = {"mixHalves": "portable-halfwords", "mixWords": "portable-words",
        "mixBlocksFrom": "neon", "mixBlocksSse2": "sse2", "mixBlocksAvx2": "avx2"}
branch = re.compile(r"^\s*([0-9a-f]+):\s+(b\.?(?:ne|eq|lt|gt|le|ge|cc|cs|lo|hs|hi|ls|mi|pl|any|none"
                    r"|first|last|tcont|tstop)(?:\.[nw])?|j(?!mp)[a-z]+|cbn?z|tbn?z)\s+(?:\S+,\s*)*([0-9a-f]+)\b")
loop_function = re.compile(r"\b(?:" + "|".join(frames) + r")<[^>]*>")
insn = re.compile(r"^\s*([0-9a-f]+):\s+\S")
# Returns: a backward branch whose span holds one is no loop (the code laid
# out after a loop that jumps back into it, such as a first odd frame).
exit_insn = re.compile(r"^\s*([0-9a-f]+):\s+(?:retq?\b|bx\s+lr\b|(?:pop|ldm\S*)\s.*\bpc\b)")
# Vector registers (x86 SSE and AVX, arm64 NEON): a halfword loop holding them
# was vectorised, and mixes more frames a round than its scalar form.
vector_insn = re.compile(r"^\s*([0-9a-f]+):\s+.*(?:%[xy]mm\d|\bv\d+\.\d*[bhsd]\b|\bq\d+\b)")

figures = {}  # (function, target) -> instructions per voice-frame
for target in targets:
    fn, addresses, exits, vectors, loops = None, [], [], [], {}
    def finish():
        # A function's inner loop is its longest: the others mix the frames
        # left over. One with a loop inside (a block loop the compiler did
        # not unroll, where it has no vectors) has no static count.
        for (to, at) in [loop for loop in loops if any(loop[0] <= e <= loop[1] for e in exits)]:
            del loops[(to, at)]
        if fn and loops:
            family = fn[:fn.index("<")]
            (to, at), length = max(loops.items(), key=lambda loop: loop[1])
            nested = any(to <= t and a <= at and (t, a) != (to, at) for t, a in loops)
            vector = family == "mixHalves" and any(to <= v <= at for v in vectors)
            figures[(fn, target)] = ("nested" if nested else "vector" if vector else
                                     length / frames[family])
    for line in open(f"{folder}/{target}.s"):
        m = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if m:
            finish()
            m = loop_function.search(m.group(1))
            fn = m.group(0) if m else None
            addresses, exits, vectors, loops = [], [], [], {}
            continue
        if not fn:
            continue
        m = insn.match(line)
        if m:
            addresses.append(int(m.group(1), 16))
        m = exit_insn.match(line)
        if m:
            exits.append(int(m.group(1), 16))
        m = vector_insn.match(line)
        if m:
            vectors.append(int(m.group(1), 16))
        m = branch.match(line)
        if m and int(m.group(3), 16) < int(m.group(1), 16):
            at, to = int(m.group(1), 16), int(m.group(3), 16)
            loops[(to, at)] = sum(1 for a in addresses if to <= a <= at)
    finish()

rows = sorted({f for f, _ in figures}, key=lambda f: (list(frames).index(f[:f.index("<")]), f))
print("Mixer inner loops: instructions per voice-frame (static count, -O2)")
print(f"{'path':<19} {'loop':<40}" + "".join(f"{t:>8}" for t in targets))
for f in rows:
    cells = "".join(f"{'-':>8}" if (f, t) not in figures else
                    f"{figures[(f, t)]:>8}" if isinstance(figures[(f, t)], str) else
                    f"{figures[(f, t)]:8.2f}"
                    for t in targets)
    print(f"{path[f[:f.index('<')]]:<19} {f:<40}{cells}")
print("Template arguments: mixHalves<backward, shifted, narrow>, mixWords<backward, high,")
print("shifted>, mixBlocksFrom<backward, shifted, narrow, in place>, SSE2 and AVX2 <backward,")
print("shifted>. shifted: soft clipping on; narrow: gains within +-255 (every song's); high:")
print("an offset of 4k + 2; in place: even offsets (bytes otherwise). nested: an inner loop")
print("the compiler kept (no vectors to fill), which a static count cannot weigh; vector: a")
print("halfword loop the compiler vectorised, whose frames a round it cannot tell either")
print("(audio/bench/mixer_insn_count.sh counts the instructions both execute).")
PY
