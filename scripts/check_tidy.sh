#!/usr/bin/env bash
# Runs clang-tidy with the checked-in .clang-tidy over the program and its
# tools (every translation unit of the compile database outside tests/,
# bench/, e2e/, measure/, fuzz/ and testing/) and fails on any warning.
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
cmake -S "$top" -B "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_BUILD_TYPE=Release \
  -DQUORVEL_WERROR=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF >/dev/null
files=$(python3 - "$dir/compile_commands.json" "$top" <<'PY'
import json, re, sys
top = sys.argv[2].rstrip('/') + '/'
skip = re.compile(r'(^|/)(tests|bench|e2e|measure)/|^(fuzz|testing|bench)/')
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = entry['file']
    rel = path[len(top):] if path.startswith(top) else None
    if rel is None or skip.search(rel) or path in seen:
        continue
    seen.add(path)
    print(path)
PY
)
[ -n "$files" ] || { echo "check_tidy: no files in $dir/compile_commands.json" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
# GCC's own warning options in the database mean nothing to clang.
status=0
printf '%s\n' $files | xargs -P "$jobs" -n 4 clang-tidy -p "$dir" --quiet \
  --extra-arg=-Wno-unknown-warning-option >"$out" 2>&1 || status=1
# A header's finding is reported by every file that includes it: once is enough.
if grep -qE '(warning|error):' "$out" || [ $status -ne 0 ]; then
  grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?(generated|treated as errors)\.$' "$out" |
    grep -vE '^Error while processing' || true
  echo
  echo "clang-tidy findings (each once):"
  grep -E '^/.*: (warning|error):' "$out" | sed "s|^$top/||" | sort -u
  echo "clang-tidy found something: fix it, or keep it with a NOLINT(check) comment saying why." >&2
  exit 1
fi
echo "clang-tidy: $(printf '%s\n' $files | wc -l) files, no findings."
