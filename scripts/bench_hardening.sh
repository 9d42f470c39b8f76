#!/usr/bin/env bash
# The mixer's speed with and without Debian's hardening flags (the ones
# scripts/package.sh builds the package with): audio_bench built twice, the
# two run in turn ROUNDS times (default 5), and for each mixer case the
# median nanoseconds of the active mixing path in both and their ratio
# (hardened / plain; 1.00 is the same speed). Then, for the hardened build
# (the package's flags, -O2), the portable loops (the ones cores without
# vectors run: armhf without NEON, armel) beside the same loops built at -O3
# and run in the same process, round by round (audio/bench/mixer_o3): the
# median of each run's figures and of its ratio (-O2 / -O3).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
"$top/scripts/setup.sh"

build() {  # build DIR [CMAKE ARGS...]
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=ON \
    -DQUORVEL_SANITIZE=OFF -DQUORVEL_WERROR=OFF "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc 2>/dev/null || echo 2)" --target audio_bench >/dev/null
}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
build "$top/build/bench-plain" -DCMAKE_C_FLAGS= -DCMAKE_CXX_FLAGS= -DCMAKE_EXE_LINKER_FLAGS=
build "$top/build/bench-hard" -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((i = 1; i <= rounds; i++)); do
  for kind in plain hard; do
    # Line-buffered: audio_bench now and then crashes on its way out, in SDL's
    # audio thread, after its figures are out.
    { stdbuf -oL "$top/build/bench-$kind/audio/audio_bench" --benchmark_filter='^BM_Mixer' \
      --benchmark_format=csv 2>/dev/null || true; } | awk -v kind="$kind" -F, '
        NR == 1 { for (c = 1; c <= NF; c++) column[$c] = c; next }
        {
          # The label names the path this processor mixes with: "active avx2".
          path = $column["label"]; gsub(/"/, "", path); sub(/^active /, "", path)
          name = $1; gsub(/"/, "", name); sub(/\/min_time:.*/, "", name)
          print kind, name, $column["\"ns_" path "\""], $column["\"ns_portable-halfwords\""],
            $column["\"portable-halfwords_per_O3\""], $column["\"ns_portable-words\""],
            $column["\"portable-words_per_O3\""]
        }' >>"$results"
  done
done
sort -k2,2 -k1,1 -k3,3g "$results" | awk '
  function median(list,   n, parts) { n = split(list, parts, " "); return parts[int((n + 1) / 2)] }
  { values[$2, $1] = values[$2, $1] " " $3; names[$2] = 1 }
  END {
    printf "%-44s %12s %12s %8s\n", "mixer case (ns of the active path)", "plain", "hardened", "ratio"
    for (name in names) {
      p = median(values[name, "plain"]); h = median(values[name, "hard"])
      printf "%-44s %12.4f %12.4f %8.3f\n", name, p, h, h / p
    }
  }' | sort
echo
printf '%-44s %12s %8s %12s %8s\n' "portable loops, package flags (ns)" halfwords "x -O3" words "x -O3"
awk '
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) {
      t = a[i] + 0
      for (j = i - 1; j >= 1 && a[j] + 0 > t; j--) a[j + 1] = a[j]
      a[j + 1] = t
    }
    return a[int((n + 1) / 2)]
  }
  $1 == "hard" { names[$2] = 1; for (c = 4; c <= 7; c++) values[$2, c] = values[$2, c] " " $c }
  END {
    for (name in names) {
      printf "%-44s %12.4f %8.3f %12.4f %8.3f\n", name, median(values[name, 4]),
        median(values[name, 5]), median(values[name, 6]), median(values[name, 7])
    }
  }' "$results" | sort
