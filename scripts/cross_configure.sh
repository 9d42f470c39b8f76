#!/usr/bin/env bash
# Configures the cross build of the whole program for ARCH (arm64 or armhf)
# in build/cross-ARCH, and prints that folder. One configuration serves both
# the test command, which builds everything there and runs the tests under
# qemu-user, and scripts/package.sh ARCH, which packs the same programs: an
# optimized build with debug information and Debian's own compiler and linker
# flags for that architecture, hardening included, as Debian builds packages.
# The debug information is line tables only (the last -g wins): the package
# strips it anyway, the tests' backtraces need no more, and it compiles a
# quarter faster.
#
#   scripts/cross_configure.sh arm64|armhf
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-}
case $arch in
  arm64 | armhf) ;;
  *)
    echo "usage: $0 arm64|armhf" >&2
    exit 2
    ;;
esac
dir="$top/build/cross-$arch"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=$arch
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S "$top" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-$arch.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BENCH=OFF -DQUORVEL_SANITIZE=OFF \
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DQUORVEL_WERROR=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
echo "$dir"
