#!/usr/bin/env bash
# Builds quorvel and its tools (plixtomid, plixtowav) and starts quorvel in a
# ready run folder (./run): configuration, background picture, a starter kit of
# samples and an empty saves folder. Its arguments go to quorvel
# (--midi-in PORT connects a MIDI controller's port, --fullscreen fills the display).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "No display found. To run without one, use a virtual X server:" >&2
  echo "  xvfb-run -s '-screen 0 1024x768x24' $0" >&2
  exit 1
fi

# quorvel ends when it cannot open a sound device. On a machine with none
# (a server, a virtual machine) it runs silently instead of not at all.
if [ -z "${SDL_AUDIODRIVER:-}" ] && ! ls /dev/snd/pcm* >/dev/null 2>&1 \
   && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ] \
   && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/pipewire-0" ]; then
  echo "No sound device found: running without sound." >&2
  export SDL_AUDIODRIVER=dummy
fi

build="$top/build/normal"
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target quorvel plixtomid plixtowav make_background make_kit

run="$top/run"
mkdir -p "$run/data/gui" "$run/samples" "$run/saves"
# The configuration is the user's once it exists: only a missing one is made.
[ -f "$run/quorvel.conf" ] || printf '128\n0\n0\n0' > "$run/quorvel.conf"
[ -f "$run/data/gui/background.bmp" ] || "$build/tools/rundata/make_background" "$run/data/gui/background.bmp"
[ -f "$run/samples/kick.wav" ] || "$build/tools/rundata/make_kit" "$run/samples"

# A 320x240 window is tiny on a desktop: scale it unless the user chose.
# Pixel art stays sharp with nearest-neighbour scaling.
export SDL12COMPAT_WINDOW_SCALING="${SDL12COMPAT_WINDOW_SCALING:-3}"
export SDL12COMPAT_SCALE_METHOD="${SDL12COMPAT_SCALE_METHOD:-nearest}"

cd "$run"
exec "$build/app/quorvel" "$@"
