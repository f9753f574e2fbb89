# What cmake --install puts where: the program, its help file, the man page
# and the changelog (compressed here, in the build folder), the copyright
# file, the examples with the demo drive, and the bash completion. Included
# from the top CMakeLists.txt, after the program and its help file.
include(GNUInstallDirs)
# The installation's data folder: where the help file is looked for when the
# program cannot find its own path (no /proc, as in a chroot, and argv[0]
# not found along PATH).
set_property(SOURCE src/platform/host/files/record_files.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS QUENTARO_INSTALL_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/quentaro")
# Directories the installation makes are 0755, also for one who installs (or
# packages) it with a group-writable umask such as 002.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS quentaro RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUENTARO_HELP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/quentaro)

# The man page, the user's guide and the package's changelog are installed
# compressed, without
# a time stamp in the compressed file, so that the same sources give the same
# bytes.
find_program(QUENTARO_GZIP gzip REQUIRED)
set(QUENTARO_MAN_PAGE ${CMAKE_BINARY_DIR}/share/man/quentaro.1.gz)
set(QUENTARO_CHANGELOG ${CMAKE_BINARY_DIR}/share/doc/changelog.Debian.gz)
set(QUENTARO_GUIDE ${CMAKE_BINARY_DIR}/share/doc/GUIDE.md.gz)
foreach(pair "docs/quentaro.1|${QUENTARO_MAN_PAGE}" "data/package/changelog|${QUENTARO_CHANGELOG}"
    "docs/GUIDE.md|${QUENTARO_GUIDE}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  get_filename_component(folder ${compressed} DIRECTORY)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND sh -c "\"$0\" -9 -n -c \"$1\" >\"$2\"" ${QUENTARO_GZIP} ${PROJECT_SOURCE_DIR}/${source} ${compressed}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}"
    VERBATIM)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${QUENTARO_MAN_PAGE} ${QUENTARO_CHANGELOG} ${QUENTARO_GUIDE})
# Whatever the installation takes from the build folder is made by building
# the program alone, so that --target quentaro and then cmake --install work.
add_dependencies(quentaro compressed_docs)
install(FILES ${QUENTARO_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/package/copyright ${QUENTARO_CHANGELOG} ${QUENTARO_GUIDE}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The examples keep their folders; a script that is executable in the source
# tree is installed 0755, every other file 0644.
file(GLOB_RECURSE QUENTARO_EXAMPLES RELATIVE ${PROJECT_SOURCE_DIR}/data/examples
  CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/examples/*)
foreach(example ${QUENTARO_EXAMPLES})
  get_filename_component(folder ${example} DIRECTORY)
  execute_process(COMMAND test -x ${PROJECT_SOURCE_DIR}/data/examples/${example}
    RESULT_VARIABLE not_executable)
  if(not_executable)
    install(FILES ${PROJECT_SOURCE_DIR}/data/examples/${example} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/${folder})
  else()
    install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/examples/${example} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/${folder})
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/demo/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/demo)

# The bash completion goes where bash-completion looks, taken below the
# installation's prefix: its completionsdir made relative to its own prefix
# (share/bash-completion/completions on Debian), which is also the fallback
# without pkg-config or bash-completion.
set(QUENTARO_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_get_variable(QUENTARO_COMPLETIONS_ABSOLUTE bash-completion completionsdir)
  pkg_get_variable(QUENTARO_COMPLETIONS_PREFIX bash-completion prefix)
  if(QUENTARO_COMPLETIONS_ABSOLUTE AND QUENTARO_COMPLETIONS_PREFIX)
    string(REGEX REPLACE "/$" "" QUENTARO_COMPLETIONS_PREFIX "${QUENTARO_COMPLETIONS_PREFIX}")
    string(FIND "${QUENTARO_COMPLETIONS_ABSOLUTE}" "${QUENTARO_COMPLETIONS_PREFIX}/" at)
    if(at EQUAL 0)
      string(LENGTH "${QUENTARO_COMPLETIONS_PREFIX}/" skip)
      string(SUBSTRING "${QUENTARO_COMPLETIONS_ABSOLUTE}" ${skip} -1 QUENTARO_COMPLETION_DIR)
    endif()
  endif()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/completion/quentaro.bash DESTINATION ${QUENTARO_COMPLETION_DIR} RENAME quentaro)
