# Cross build of the whole program for arm64 with Debian's cross compiler and
# the arm64 libraries installed beside the host's (multiarch:
# dpkg --add-architecture arm64, then the -dev packages with :arm64, which
# scripts/setup.sh installs). Programs built here run under qemu-user, named
# here so that binfmt_misc is not needed; the multiarch C library provides the
# dynamic loader, so qemu finds everything at the usual paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)

# pkg-config must see the arm64 libraries' .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
