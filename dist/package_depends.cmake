# Read by CPack before it makes the package (CPACK_PROJECT_CONFIG_FILE): the
# package's dependencies from the programs' library needs, by dpkg-shlibdeps.
# libsdl1.2-compat's symbols file names libsdl1.2debian, which the classic
# SDL or the shim that swaps every program's SDL would satisfy; the programs
# load sdl12-compat from its own folder, so the library package itself is
# named instead.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(work ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(MAKE_DIRECTORY ${work}/debian)
file(WRITE ${work}/debian/control "Source: quorvel\n\nPackage: quorvel\nArchitecture: any\n")
# In a cross build dpkg-shlibdeps must look up the target architecture's
# libraries and packages, not the host's.
set(host_arch)
if(CPACK_QUORVEL_DEB_ARCH)
  set(host_arch env DEB_HOST_ARCH=${CPACK_QUORVEL_DEB_ARCH})
endif()
execute_process(
  COMMAND ${host_arch} dpkg-shlibdeps -O -xlibsdl1.2debian -l${CPACK_QUORVEL_SDL12_COMPAT_DIR}
          ${CPACK_QUORVEL_BINARIES}
  WORKING_DIRECTORY ${work}
  OUTPUT_VARIABLE shlibdeps
  ERROR_QUIET
  RESULT_VARIABLE status)
string(REGEX REPLACE "^shlibs:Depends=" "" shlibdeps "${shlibdeps}")
string(STRIP "${shlibdeps}" shlibdeps)
if(NOT status EQUAL 0 OR shlibdeps STREQUAL "")
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${CPACK_QUORVEL_BINARIES}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${shlibdeps}, libsdl1.2-compat (>= 1.2.60)")
