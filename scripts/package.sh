#!/usr/bin/env bash
# Builds the Debian package quorvel_VERSION_ARCH.deb in build/package/.
# Install it with: sudo apt-get install ./build/package/quorvel_*.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"

build="$top/build/package"
# An optimized build (-O2 with debug information, stripped when packed, as
# Debian builds its own packages) of the installed programs only: the tests
# and benchmarks are not part of the package, so they are not built here (the
# install step must then not ask for everything). The compiler and linker
# flags are Debian's own, hardening included (fortified functions, stack
# protector, read-only relocations bound at start; PIE is the compiler's
# default).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF \
  -DQUORVEL_SANITIZE=OFF -DQUORVEL_WERROR=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target installables
rm -f "$build"/quorvel_*.deb
(cd "$build" && cpack -G DEB)
echo "Package:"
ls "$build"/quorvel_*.deb
if command -v lintian >/dev/null; then
  lintian --pedantic --fail-on error,warning "$build"/quorvel_*.deb
fi
