#!/usr/bin/env bash
# Builds the Debian package quorvel_VERSION_ARCH.deb: for this machine in
# build/package/, or for arm64 or armhf in build/cross-ARCH/ (cross-built).
# Install it with: sudo apt-get install ./build/package/quorvel_*.deb
#
#   scripts/package.sh [arm64|armhf]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-}
case $arch in
  "")
    "$top/scripts/setup.sh"
    build="$top/build/package"
    # An optimized build (-O2 with debug information, stripped when packed,
    # as Debian builds its own packages) of the installed programs only: the
    # tests and benchmarks are not part of the package, so they are not
    # built here (the install step must then not ask for everything). The
    # compiler and linker flags are Debian's own, hardening included
    # (fortified functions, stack protector, read-only relocations bound at
    # start; PIE is the compiler's default).
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cppflags=$(dpkg-buildflags --get CPPFLAGS)
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF \
      -DQUORVEL_SANITIZE=OFF -DQUORVEL_WERROR=OFF -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
      -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
    ;;
  arm64 | armhf)
    # The cross build the test command builds and tests, with the same
    # flags: one configuration, so what is built there is not built again.
    "$top/scripts/setup.sh" cross
    build=$("$top/scripts/cross_configure.sh" "$arch")
    ;;
  *)
    echo "usage: $0 [arm64|armhf]" >&2
    exit 2
    ;;
esac
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target installables
rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB)
echo "Package:"
ls "$build"/quorvel_*.deb
if command -v lintian >/dev/null; then
  lintian --pedantic --fail-on error,warning "$build"/quorvel_*.deb
fi
