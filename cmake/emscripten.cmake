# SPDX-License-Identifier: GPL-3.0-or-later
# Build of the engine for web browsers with Debian's emscripten: vorn.js, one file with
# the WebAssembly inside. Tests and fuzz targets are not built with it.
#     cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
set(VORN_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where the emscripten package lives")
include(${VORN_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# emcc's JavaScript optimiser needs acorn, which Debian keeps in its own folder of node
# modules; every compile and link is run with that folder in NODE_PATH.
set(VORN_NODE_PATH /usr/share/nodejs CACHE PATH "Folder of node modules that holds acorn")
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${VORN_NODE_PATH})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${VORN_NODE_PATH})
# The compiler checks at configure time link as well.
if(NOT DEFINED ENV{NODE_PATH})
  set(ENV{NODE_PATH} ${VORN_NODE_PATH})
endif()
