# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's change log made from CHANGELOG.md, so that the two never tell different
# stories. debian-layout.cmake includes it when cpack makes the package; on its own:
#
#   cmake -DCHANGELOG=CHANGELOG.md -DOUT=changelog -DVERSION=1.1.0
#         "-DMAINTAINER=Name <mail>" -P packaging/debian-changelog.cmake
#
# Each "## [VERSION] - YYYY-MM-DD" section becomes an entry for the distribution
# unstable, dated that day; "## [VERSION] - Unreleased" one for UNRELEASED, dated now
# (SOURCE_DATE_EPOCH when that is set). Its "### Part" headings become "* Part:" and
# its "- " entries the lines under them. The newest section must be VERSION.

# "Tue, 22 Dec 2026 00:00:00 +0000" for 2026-12-22: the day's epoch time through
# string(TIMESTAMP), which reads SOURCE_DATE_EPOCH, for the names of day and month.
function(vorn_debian_date day out)
  if(NOT day MATCHES "^([0-9][0-9][0-9][0-9])-0?([1-9][0-9]?)-0?([1-9][0-9]?)$")
    message(FATAL_ERROR "CHANGELOG.md: '${day}' is not a date YYYY-MM-DD")
  endif()
  set(y ${CMAKE_MATCH_1})
  set(m ${CMAKE_MATCH_2})
  set(d ${CMAKE_MATCH_3})
  # Days since 1970-01-01 in the proleptic Gregorian calendar, the year taken to start
  # in March so that the leap day comes last.
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${m} + 2) / 5 + ${d} - 1")
  math(EXPR days "${era} * 146097 + ${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy} - 719468")
  math(EXPR epoch "${days} * 86400")
  set(saved "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP text "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(vorn_debian_changelog changelog out version maintainer)
  file(READ ${changelog} text)
  # Semicolons and brackets would split the lines as a CMake list (or stop it splitting):
  # they travel as control characters and come back on the way out.
  string(ASCII 1 semicolon)
  string(ASCII 2 open)
  string(ASCII 3 close)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  string(REPLACE "`" "" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")

  set(result "")
  set(entry "")     # the version of the section being read; empty in the preamble
  set(changes 0)    # entries in that section
  set(open_item 0)  # whether the line before (blank lines aside) belongs to an entry
  set(lineno 0)
  foreach(line IN LISTS lines)
    math(EXPR lineno "${lineno} + 1")
    if(line MATCHES "^## ${open}([^ ${close}]+)${close} - (.+)$")
      set(next ${CMAKE_MATCH_1})
      set(when ${CMAKE_MATCH_2})
      if(NOT entry STREQUAL "")
        if(changes EQUAL 0)
          message(FATAL_ERROR "CHANGELOG.md: section ${entry} has no entries")
        endif()
        string(APPEND result "\n -- ${maintainer}  ${date}\n\n")
      elseif(NOT next STREQUAL version)
        message(FATAL_ERROR "CHANGELOG.md: the newest section is ${next}, the project ${version}")
      endif()
      set(entry ${next})
      if(when STREQUAL "Unreleased")
        set(distribution UNRELEASED)
        string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
      else()
        set(distribution unstable)
        vorn_debian_date("${when}" date)
      endif()
      string(APPEND result "vorn (${entry}) ${distribution}; urgency=medium\n")
      set(changes 0)
      set(open_item 0)
    elseif(line MATCHES "^#")
      if(entry STREQUAL "")
        continue()  # the title
      endif()
      if(NOT line MATCHES "^### ([A-Za-z]+)$")
        message(FATAL_ERROR "CHANGELOG.md:${lineno}: a heading not understood: ${line}")
      endif()
      string(APPEND result "\n  * ${CMAKE_MATCH_1}:\n")
      set(open_item 0)
    elseif(entry STREQUAL "" OR line MATCHES "^ *$")
      # the preamble, and blank lines
    elseif(line MATCHES "^- (.+)$")
      string(APPEND result "    - ${CMAKE_MATCH_1}\n")
      math(EXPR changes "${changes} + 1")
      set(open_item 1)
    elseif(line MATCHES "^  ([^ ].*)$" AND open_item)
      string(APPEND result "      ${CMAKE_MATCH_1}\n")
    else()
      message(FATAL_ERROR "CHANGELOG.md:${lineno}: not an entry of a section: ${line}")
    endif()
  endforeach()
  if(entry STREQUAL "")
    message(FATAL_ERROR "CHANGELOG.md: no section for a version")
  elseif(changes EQUAL 0)
    message(FATAL_ERROR "CHANGELOG.md: section ${entry} has no entries")
  endif()
  string(APPEND result "\n -- ${maintainer}  ${date}\n")
  string(REPLACE "${semicolon}" ";" result "${result}")
  string(REPLACE "${open}" "[" result "${result}")
  string(REPLACE "${close}" "]" result "${result}")
  file(WRITE ${out} "${result}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vorn_debian_changelog(${CHANGELOG} ${OUT} ${VERSION} "${MAINTAINER}")
endif()
