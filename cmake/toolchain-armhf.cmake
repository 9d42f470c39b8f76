# Cross build of the whole program for armhf with Debian's cross compiler and
# the armhf libraries installed beside the host's (multiarch:
# dpkg --add-architecture armhf, then the -dev packages with :armhf, which
# scripts/setup.sh installs). Programs built here run under qemu-user, named
# here so that binfmt_misc is not needed; the multiarch C library provides the
# dynamic loader, so qemu finds everything at the usual paths.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)

# pkg-config must see the armhf libraries' .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
