# The host engineer's kit in the installed tree, and the Debian package.
#
# Besides the library, the stand-ins, the command and the development
# files, the tree holds the pages (share/doc/kestrava: the README, with
# docs/ beside it so that its links hold), the C examples as a host
# project (share/doc/kestrava/examples) and the Python package kestrava
# (lib/python3/dist-packages, where Debian's python3 looks).
#
# `cpack --config build/CPackConfig.cmake` makes kestrava_VERSION_amd64.deb
# of that whole tree under /usr, its dependencies found by dpkg-shlibdeps
# (dpkg-dev) from what its binaries link.

install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.md" PATTERN "*.png")
install(FILES examples/CMakeLists.txt examples/example_support.h examples/record_work.c examples/list_due.c
  examples/read_month_log.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES bindings/python/example.py bindings/python/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/python)

# The Python package, and where it finds the library from there: a module
# written here, read by kestrava/_native.py.
set(KESTRAVA_INSTALL_PYTHONDIR lib/python3/dist-packages CACHE STRING
  "Where the Python package kestrava is installed, under the prefix")
install(DIRECTORY bindings/python/kestrava DESTINATION ${KESTRAVA_INSTALL_PYTHONDIR}
  FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
file(RELATIVE_PATH kestrava_python_to_libdir /prefix/${KESTRAVA_INSTALL_PYTHONDIR}/kestrava
  /prefix/${CMAKE_INSTALL_LIBDIR})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/python/_installed.py CONTENT
  "\"\"\"Written when the package was installed: the library's folder, from this one.\"\"\"\n\nLIBRARY_FOLDER = \"${kestrava_python_to_libdir}\"\n")
install(FILES ${PROJECT_BINARY_DIR}/python/_installed.py DESTINATION ${KESTRAVA_INSTALL_PYTHONDIR}/kestrava)

# The package's maintainer, as Debian names one: a setting, for the team
# that ships it to put its own address in.
set(KESTRAVA_PACKAGE_MAINTAINER "Kestrava developers <kestrava@example.org>" CACHE STRING
  "The maintainer named by the Debian package")
# The package's own files in its documentation folder, as Debian wants them.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog CONTENT
  "kestrava (${PROJECT_VERSION}) unstable; urgency=medium

  * Kestrava ${PROJECT_VERSION}: the library, the stand-ins of its platform,
    the kestrava command, the development files, the Python binding and
    the host examples.

 -- ${KESTRAVA_PACKAGE_MAINTAINER}  Mon, 05 Jan 2026 12:00:00 +0000
")
install(FILES cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Compressed as Debian's tools do: the most, with no name or time inside.
install(CODE "
  execute_process(COMMAND gzip -9nc \"${PROJECT_BINARY_DIR}/debian/changelog\"
    OUTPUT_FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}/changelog.gz\"
    COMMAND_ERROR_IS_FATAL ANY)")
# The libraries in /usr/lib are announced to the loader's cache by dpkg's
# trigger.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian/triggers CONTENT "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrava)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrava developers")
set(CPACK_PACKAGE_CONTACT "${KESTRAVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance-log library with groups, item schedules and a monthly log")
set(CPACK_PACKAGE_DESCRIPTION "Kestrava keeps groups of maintenance items, the items' schedules and a log
of the maintenance done, one table per calendar month, for a host that
loads it and calls its 40 C functions. This package holds the library
with stand-ins for the platform libraries it imports (a keyed record-file
engine over SQLite files or a PostgreSQL server, and dates), the kestrava
command, the header, CMake and pkg-config files, the Python package
kestrava, the host examples and the documentation.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries, which its binaries link, are found here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS python3)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/compress_manuals.cmake)
include(CPack)
