# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the staged files, before it makes a package from them. Debian keeps its
# games in /usr/games, compresses man pages, and has every package carry its copyright
# and change log (made from CHANGELOG.md) under /usr/share/doc.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(RENAME ${root}/bin ${root}/games)

# Stripped as Debian's own tools strip, with the sections that only the build uses.
execute_process(COMMAND ${CPACK_VORN_STRIP} --remove-section=.comment --remove-section=.note
                        ${root}/games/vorn RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "strip ${root}/games/vorn failed")
endif()

# gzip -n leaves out the name and time, so that the same files make the same package.
function(vorn_gzip file)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

file(GLOB pages ${root}/share/man/man*/*)
foreach(page IN LISTS pages)
  if(IS_SYMLINK ${page})
    file(READ_SYMLINK ${page} target)
    file(REMOVE ${page})
    file(CREATE_LINK ${target}.gz ${page}.gz SYMBOLIC)
  else()
    vorn_gzip(${page})
  endif()
endforeach()

set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})
file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_VORN_PACKAGING_DIR}/copyright ${doc}/copyright)
include(${CPACK_VORN_PACKAGING_DIR}/debian-changelog.cmake)
vorn_debian_changelog(${CPACK_VORN_CHANGELOG} ${doc}/changelog ${CPACK_PACKAGE_VERSION}
                      "${CPACK_PACKAGE_CONTACT}")
vorn_gzip(${doc}/changelog)
