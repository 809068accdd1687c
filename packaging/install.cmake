# SPDX-License-Identifier: GPL-3.0-or-later
# Installing and packaging.
#   cmake --install build [--prefix P]   the engine, its launcher for XBoard, the man page,
#                                        XBoard's plugin files, the start position and the
#                                        desktop entries (classic and strong engine), under P (default /usr/local)
#   cpack -G DEB   (in the build folder) the same as vorn_<version>_<arch>.deb, laid out
#                                        as Debian's games are
include(GNUInstallDirs)

set(VORN_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VORN_DATA_DIR ${CMAKE_INSTALL_DATADIR}/games/vorn)

# The launcher finds the start position from its own folder, so it works under any prefix.
file(RELATIVE_PATH VORN_BIN_TO_DATA ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/games/vorn)
configure_file(${VORN_PACKAGING_DIR}/vorn-xboard.in ${CMAKE_BINARY_DIR}/packaging/vorn-xboard @ONLY)
configure_file(${VORN_PACKAGING_DIR}/vorn.6.in ${CMAKE_BINARY_DIR}/packaging/vorn.6 @ONLY)
# vorn-xboard has its place in the same page.
file(CREATE_LINK vorn.6 ${CMAKE_BINARY_DIR}/packaging/vorn-xboard.6 SYMBOLIC COPY_ON_ERROR)

# A read-only table of the library calls' addresses once the program has started, as
# Debian builds its packages.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  target_link_options(vorn PRIVATE LINKER:-z,relro LINKER:-z,now)
endif()

install(TARGETS vorn RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/vorn-xboard DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/packaging/vorn.6 ${CMAKE_BINARY_DIR}/packaging/vorn-xboard.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${VORN_PACKAGING_DIR}/vorn.eng ${VORN_PACKAGING_DIR}/vorn-strong.eng
        DESTINATION ${CMAKE_INSTALL_DATADIR}/games/plugins/xboard)
install(FILES ${VORN_PACKAGING_DIR}/vorn-start.fen DESTINATION ${VORN_DATA_DIR})
install(FILES ${VORN_PACKAGING_DIR}/vorn.desktop ${VORN_PACKAGING_DIR}/vorn-strong.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(CPACK_PACKAGE_NAME vorn)
set(CPACK_PACKAGE_VENDOR "the Vorn authors")
# GPL-3.0-or-later; the package carries the notice in its copyright file, which points to
# Debian's own copy of the full text.
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "Vorn developers <vorn@vorn-engine.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nightrider chess engine for UCI and XBoard interfaces")
set(CPACK_PACKAGE_DESCRIPTION
    "Vorn plays nightrider chess, chess in which every knight is a nightrider: it
repeats its knight leap in one direction over empty squares. Chess interfaces
run it over the UCI or the XBoard protocol; vorn-xboard starts XBoard with
Vorn and the options this variant needs, and XBoard lists Vorn among its
engines by itself.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vorn-xboard, the menu entry and the plugin file are there for XBoard.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xboard)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://vorn-engine.example.org/)
# Moves the engine to /usr/games and adds what Debian asks of every package.
set(CPACK_PRE_BUILD_SCRIPTS ${VORN_PACKAGING_DIR}/debian-layout.cmake)
set(CPACK_VORN_PACKAGING_DIR ${VORN_PACKAGING_DIR})
set(CPACK_VORN_CHANGELOG ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
set(CPACK_VORN_STRIP ${CMAKE_STRIP})
include(CPack)

if(VORN_TESTS)
  # Debian's change log as the package step makes it from CHANGELOG.md.
  add_test(NAME DebianChangelog
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
                   -DSCRATCH=${CMAKE_BINARY_DIR}/changelog-test
                   -P ${CMAKE_SOURCE_DIR}/tests/packaging/changelog_test.cmake)
endif()

# The launcher is a POSIX shell script, and the test runs the installed engine.
if(VORN_TESTS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # What `cmake --install` puts where, the man page and the launcher, from a scratch prefix.
  add_test(NAME InstallLayout
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/install_test.sh ${CMAKE_BINARY_DIR})
endif()
