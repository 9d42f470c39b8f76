#!/usr/bin/env bash
# Installs what building, running and testing need, from Debian packages.
# As root it installs what is missing; otherwise it prints the apt-get line.
#
#   scripts/setup.sh          what building, running and the native tests need
#   scripts/setup.sh cross    also the arm64 and armhf cross builds (the test
#                             command and scripts/package.sh arm64|armhf)
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl1.2-compat-dev libsndfile1-dev libsamplerate0-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  sox midicsv
  # The reference FLAC decoder, which reads plixtowav's streamed FLAC back.
  flac
  # MIDI pads: RtMidi (ALSA sequencer and JACK), and a JACK server with its
  # dummy driver for the test that plays notes into the port.
  librtmidi-dev libjack-jackd2-dev jackd2
  xvfb xauth xdotool imagemagick
  # clang for the ThreadSanitizer build and the libFuzzer harnesses; its
  # formatter and linter for the format and tidy parts of the test command.
  clang libclang-rt-14-dev clang-format clang-tidy
  # Cross builds of the portable parts and the handheld build; their tests run
  # under qemu-user, GoogleTest is built from its Debian sources per target.
  g++-arm-linux-gnueabi g++-s390x-linux-gnu qemu-user googletest file
  # Packaging: dpkg-shlibdeps finds the package's library dependencies and
  # dpkg-buildflags gives Debian's hardening flags; the package test checks
  # the result with lintian and the AppStream metadata with appstreamcli.
  dpkg-dev desktop-file-utils lintian appstream
)
# The whole program cross-built for arm64 and armhf: Debian's cross compilers
# and those architectures' libraries installed beside the host's (multiarch);
# the programs run under qemu-user.
foreign_arches=()
if [ "${1:-}" = cross ]; then
  foreign_arches=(arm64 armhf)
  packages+=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf)
  for arch in "${foreign_arches[@]}"; do
    for p in libsdl1.2-compat-dev libsndfile1-dev libsamplerate0-dev libx11-dev librtmidi-dev \
      libgtest-dev libgmock-dev libbenchmark-dev; do
      packages+=("$p:$arch")
    done
  done
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Packages of another architecture need it added to dpkg first.
new_arches=()
for arch in "${foreign_arches[@]}"; do
  if [ "$(dpkg --print-architecture)" != "$arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    new_arches+=("$arch")
  fi
done

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  for arch in "${new_arches[@]}"; do
    echo "  sudo dpkg --add-architecture $arch" >&2
  done
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for arch in "${new_arches[@]}"; do
  dpkg --add-architecture "$arch"
done
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
