#!/bin/sh
# Regenerates docs/grid.png, docs/menu.png, docs/keyboard.png and docs/browser.png from our own
# renderer over the run folder's background picture.
# Usage: ui/make_screenshots.sh [BUILD_DIR]   (default: build/normal)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/normal}
cmake --build "$build" --target ui_tests make_background
out=$(mktemp -d)
"$build/tools/rundata/make_background" "$out/background.bmp"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QUORVEL_SCREENSHOT_DIR="$out" \
  QUORVEL_SCREENSHOT_BACKGROUND="$out/background.bmp" \
  "$build/ui/ui_tests" --gtest_filter='Screenshots.*'
mkdir -p "$root/docs"
for name in grid menu keyboard browser; do
  convert "$out/$name.bmp" -strip -define png:exclude-chunk=date,time "$root/docs/$name.png"
done
rm -rf "$out"
