# SPDX-License-Identifier: GPL-3.0-or-later
# Runs `vorn bench` (or `vorn --strong bench` with -DENGINE=--strong) and compares its node
# total with the signature file.
# Called as: cmake -DVORN=<engine> -DSIGNATURE=<file> [-DEMULATOR=<wine>] [-DENGINE=--strong]
#            -P bench_signature.cmake
if(ENGINE STREQUAL "--strong")
  set(trailer "Bench-strong")
else()
  set(ENGINE "")
  set(trailer "Bench")
endif()
file(READ "${SIGNATURE}" expected)
string(STRIP "${expected}" expected)
if(NOT expected MATCHES "^[0-9]+$")
  message(FATAL_ERROR "${SIGNATURE} should hold one node count, not \"${expected}\"")
endif()

# In a directory of its own: the engine reads and writes files where it runs.
set(dir "${CMAKE_CURRENT_BINARY_DIR}/bench-signature-run")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND ${EMULATOR} "${VORN}" ${ENGINE} bench WORKING_DIRECTORY "${dir}"
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 1200)
file(REMOVE_RECURSE "${dir}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "vorn bench ended with ${status}\n${out}${err}")
endif()
if(NOT out MATCHES "(^|\n)Nodes searched: ([0-9]+)\r?\n")
  message(FATAL_ERROR "vorn bench printed no node total:\n${out}")
endif()
if(NOT CMAKE_MATCH_2 STREQUAL expected)
  message(FATAL_ERROR "bench signature ${CMAKE_MATCH_2}, expected ${expected} (${SIGNATURE}).\n"
                      "A change that alters the search must say so: update the file and end the commit message "
                      "with ${trailer}: ${CMAKE_MATCH_2}.")
endif()
message(STATUS "bench signature ${CMAKE_MATCH_2}")
