# Read by cpack when the build links ncursesw and the C++ runtime into the
# program: a Debian package should link the system's shared copies.
message(WARNING "this build links ncursesw into the program, which lintian reports as an "
  "error in a Debian package; make the package with: cmake --workflow --preset package "
  "(or configure with -DQUENTARO_STATIC_LIBS=OFF)")
