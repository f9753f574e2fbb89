# The Debian package: cmake --workflow --preset package makes
# build-package/quentaro_VERSION-REVISION_ARCH.deb of what the installation
# holds, under /usr, the program stripped (the preset links the shared
# ncursesw and C++ runtime, as a Debian package must; cpack -G DEB in any
# build folder packages that build). The revision is the one of the
# changelog's latest entry.
file(STRINGS ${PROJECT_SOURCE_DIR}/data/package/changelog QUENTARO_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QUENTARO_CHANGELOG_TOP MATCHES "^quentaro \\(([^)-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "data/package/changelog: no \"quentaro (VERSION-REVISION)\" line at its top")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "data/package/changelog: its latest entry is for ${CMAKE_MATCH_1}, "
    "the project is ${PROJECT_VERSION}: add an entry for the new version")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
set(QUENTARO_PACKAGE_MAINTAINER "QUENTARO developers <quentaro@example.org>"
  CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quentaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep alternative DOS boot configurations")
set(CPACK_PACKAGE_DESCRIPTION "\
QUENTARO keeps 26 options, each on or off with a description, and 10 named
option sets for a DOS machine, an emulator or a virtual machine whose drive
lives on this host. Two templates, CONFIG.OPT and AUTOEXEC.OPT, hold every
line that CONFIG.SYS and AUTOEXEC.BAT could contain, each behind a condition
over the option letters; a run regenerates the start-up files from them.
It has a full-screen option editor for the terminal, a command-line mode,
and shell commands that check the templates, preview or diff a run, and
list the options and the sets.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENTARO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, patch, mtools, qemu-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(QUENTARO_LINK_STATIC_RUNTIME)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/data/package/static_build_warning.cmake)
endif()
include(CPack)
