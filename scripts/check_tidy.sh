#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over the program and its
# tools (every translation unit of the compile database outside tests/,
# bench/, e2e/, measure/, fuzz/ and testing/) and fails on any warning. A file
# the handheld build compiles otherwise is checked as both builds have it.
#
#   scripts/check_tidy.sh [BUILD_DIR]   default build/tidy
#
# The build folder is only configured (a Release build as the normal part
# makes it, with its compile database): nothing needs compiling, since no
# source file is generated.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build/tidy}
jobs=$(nproc 2>/dev/null || echo 2)
# Configured for clang, whose front end clang-tidy is: options the build
# gives GCC alone (the mixer's loop flags) are then not in the database.
cmake -S "$top" -B "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUORVEL_WERROR=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF >/dev/null
# Each entry of the database names its file on a line of its own.
files=()
while IFS= read -r f; do
  rel=${f#"$top"/}
  [ "$rel" != "$f" ] || continue
  case "/$rel" in
    /fuzz/* | /testing/* | /bench/* | */tests/* | */bench/* | */e2e/* | */measure/*) continue ;;
  esac
  files+=("$f")
done < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$dir/compile_commands.json" | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "check_tidy: no files in $dir/compile_commands.json" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# GCC's own warning options in the database mean nothing to clang. With
# WarningsAsErrors, clang-tidy ends with an error status on any finding.
status=0
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$dir" --quiet \
  --extra-arg=-Wno-unknown-warning-option >"$out" 2>&1 || status=1
# The files the handheld build compiles otherwise (#ifdef QUORVEL_GP2X), once
# more as it compiles them.
handheld=()
for f in "${files[@]}"; do grep -q 'QUORVEL_GP2X' "$f" && handheld+=("$f"); done
if [ ${#handheld[@]} -gt 0 ]; then
  printf '%s\n' "${handheld[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p "$dir" --quiet \
    --extra-arg=-Wno-unknown-warning-option --extra-arg=-DQUORVEL_GP2X=1 >>"$out" 2>&1 || status=1
fi
if [ $status -ne 0 ] || grep -qE ': (warning|error):' "$out"; then
  grep -vE '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? (generated|treated as errors)\.$' "$out"
  echo
  # A header's finding comes once for every file that includes it.
  echo "clang-tidy findings, each once:"
  grep -E '^/.*: (warning|error):' "$out" | sed "s|^$top/||" | sort -u
  echo "clang-tidy found something: fix it, or keep it with a NOLINT(check) comment saying why." >&2
  exit 1
fi
echo "clang-tidy: ${#files[@]} files (${#handheld[@]} also as the handheld build has them), no findings."
