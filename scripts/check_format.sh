#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it
# with the checked-in .clang-format, and prints the difference.
#
#   scripts/check_format.sh          check every tracked file
#   scripts/check_format.sh --fix    rewrite the files that differ
#
# Generated tables (*.inc) keep their generator's layout.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
[ "${1:-}" = --fix ] && fix=1
bad=0
while IFS= read -r f; do
  if ! clang-format --style=file "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" - >/tmp/quorvel-format.$$; then
    if [ $fix -eq 1 ]; then
      clang-format --style=file -i "$f"
      echo "formatted $f"
    else
      cat /tmp/quorvel-format.$$
      bad=1
    fi
  fi
done < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc')
rm -f /tmp/quorvel-format.$$
if [ $bad -ne 0 ]; then
  echo "Some files differ from the house style: scripts/check_format.sh --fix rewrites them." >&2
  exit 1
fi
echo "Every C++ file is formatted."
