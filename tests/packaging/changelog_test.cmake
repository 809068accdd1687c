# SPDX-License-Identifier: GPL-3.0-or-later
# Debian's change log from CHANGELOG.md (packaging/debian-changelog.cmake): the exact
# bytes for a small change log, the refusals, and the project's own CHANGELOG.md, whose
# newest section must be the project version. Usage:
#   cmake -DSOURCE=SOURCE_DIR -DVERSION=X.Y.Z -DSCRATCH=DIR -P changelog_test.cmake
set(generator ${SOURCE}/packaging/debian-changelog.cmake)
set(maintainer "A Maintainer <a@example.org>")
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
set(failures 0)

# Runs the generator on TEXT as a CHANGELOG.md for VERSION; sets status, output, log.
function(generate text version)
  file(WRITE ${SCRATCH}/CHANGELOG.md "${text}")
  file(REMOVE ${SCRATCH}/changelog)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1798162200
                          ${CMAKE_COMMAND} -DCHANGELOG=${SCRATCH}/CHANGELOG.md -DOUT=${SCRATCH}/changelog
                          -DVERSION=${version} "-DMAINTAINER=${maintainer}" -P ${generator}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "")
  if(EXISTS ${SCRATCH}/changelog)
    file(READ ${SCRATCH}/changelog output)
  endif()
  set(status ${status} PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
  set(log "${out}${err}" PARENT_SCOPE)
endfunction()

macro(fail what)
  message(SEND_ERROR "FAIL: ${what}")
  math(EXPR failures "${failures} + 1")
endmacro()

# Dates across a leap day and a century, the unreleased entry dated by SOURCE_DATE_EPOCH,
# continuation lines, and the characters CMake lists would trip over.
generate([=[<!-- a comment -->
# Changes

Text before the first version is not part of any entry.

## [2.0.0] - Unreleased

### Added
- Options `A;B` and [C] in one line,
  which goes on here.
- Another one.

### Fixed
- A fault.

## [1.1.0] - 2024-02-29

### Changed
- Leap day.

## [1.0.0] - 2000-01-01

### Added
- First.
]=] 2.0.0)
set(expected [=[vorn (2.0.0) UNRELEASED; urgency=medium

  * Added:
    - Options A;B and [C] in one line,
      which goes on here.
    - Another one.

  * Fixed:
    - A fault.

 -- A Maintainer <a@example.org>  Fri, 25 Dec 2026 01:30:00 +0000

vorn (1.1.0) unstable; urgency=medium

  * Changed:
    - Leap day.

 -- A Maintainer <a@example.org>  Thu, 29 Feb 2024 00:00:00 +0000

vorn (1.0.0) unstable; urgency=medium

  * Added:
    - First.

 -- A Maintainer <a@example.org>  Sat, 01 Jan 2000 00:00:00 +0000
]=])
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  fail("change log\n--- expected\n${expected}\n--- got (status ${status})\n${output}\n${log}")
endif()

# Refusals: each fails, names the fault and leaves no file behind.
set(one_entry "### Added\n- One.\n")
foreach(case
    "the newest section is 1.0.0, the project 1.1.0|## [1.0.0] - 2026-12-22\n${one_entry}"
    "section 1.1.0 has no entries|## [1.1.0] - Unreleased\n### Added\n## [1.0.0] - 2026-12-22\n${one_entry}"
    "section 1.0.0 has no entries|## [1.1.0] - Unreleased\n${one_entry}## [1.0.0] - 2026-12-22\n"
    "'22.12.2026' is not a date|## [1.1.0] - Unreleased\n${one_entry}## [1.0.0] - 22.12.2026\n${one_entry}"
    "a heading not understood|## [1.1.0] - Unreleased\n#### Deeper\n${one_entry}"
    "not an entry of a section|## [1.1.0] - Unreleased\n${one_entry}A paragraph.\n"
    "not an entry of a section|## [1.1.0] - Unreleased\n### Added\n  continued\n"
    "no section for a version|# Changes\n\nNothing yet.\n")
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} message)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 text)
  generate("${text}" 1.1.0)
  string(FIND "${log}" "${message}" found)
  if(status EQUAL 0 OR found EQUAL -1 OR EXISTS ${SCRATCH}/changelog)
    fail("expected a refusal '${message}' for\n${text}\n--- got status ${status}\n${log}")
  endif()
endforeach()

# The project's own change log: its newest section is this version, and every line
# but the trailers fits in 80 columns.
file(READ ${SOURCE}/CHANGELOG.md text)
generate("${text}" ${VERSION})
if(NOT status EQUAL 0)
  fail("CHANGELOG.md for ${VERSION}:\n${log}")
elseif(NOT output MATCHES "^vorn \\(${VERSION}\\) ")
  fail("CHANGELOG.md: the first entry is not ${VERSION}")
endif()
file(STRINGS ${SCRATCH}/changelog lines)
foreach(line IN LISTS lines)
  string(LENGTH "${line}" length)
  if(length GREATER 80 AND NOT line MATCHES "^ -- ")
    fail("CHANGELOG.md: a line of ${length} columns: ${line}")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} check(s) failed")
endif()
