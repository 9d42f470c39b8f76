#!/usr/bin/env bash
# Fails when the includes inside a folder run in a circle, and prints every
# include that lies on one.
#
#   scripts/check_includes.sh           the folders of the program (app by default)
#   scripts/check_includes.sh ui song   those folders
#
# A unit is a file's path without its extension (x.h and x.cpp are one
# unit); unit A points at unit B when a file of A has `#include "B.h"`. An
# arrow A -> B lies on a circle when B, following arrows, gets back to A.
# Only includes between units of the same folder (and its subfolders) count:
# which way folders may point is in docs/ARCHITECTURE.md.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || set -- app
bad=0
for folder in "$@"; do
  folder=${folder%/}
  # One "from to" line per include, both as units.
  arrows=$(find "$folder" -name build -prune -o \( -name '*.h' -o -name '*.cpp' \) -print |
    sort | while IFS= read -r f; do
      sed -n "s|^[[:space:]]*#[[:space:]]*include[[:space:]]*\"\\($folder/[^\"]*\\)\\.h\".*|${f%.*} \\1|p" "$f"
    done | awk '$1 != $2' | sort -u)
  # Which unit reaches which (Warshall's closure over a few dozen units),
  # then the arrows whose head reaches back to their tail.
  on_circle=$(printf '%s\n' "$arrows" | awk '
    NF == 2 {
      from[++n] = $1; to[n] = $2
      if (!($1 in id)) { id[$1] = ++units; name[units] = $1 }
      if (!($2 in id)) { id[$2] = ++units; name[units] = $2 }
      reach[id[$1], id[$2]] = 1
    }
    END {
      for (k = 1; k <= units; ++k)
        for (i = 1; i <= units; ++i)
          if ((i, k) in reach)
            for (j = 1; j <= units; ++j)
              if ((k, j) in reach) reach[i, j] = 1
      for (a = 1; a <= n; ++a)
        if ((id[to[a]], id[from[a]]) in reach) print from[a] " -> " to[a]
    }')
  total=$(printf '%s\n' "$arrows" | grep -c . || true)
  if [ -n "$on_circle" ]; then
    count=$(printf '%s\n' "$on_circle" | wc -l)
    echo "$folder/: $count of its $total include arrows lie on a circle:"
    printf '%s\n' "$on_circle" | sed 's/^/  /'
    bad=1
  else
    echo "$folder/: no include circle ($total arrows between its units)."
  fi
done
exit $bad
