#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the engine for web browsers and writes all that a static host needs into OUTDIR:
# vorn.js, engine-worker.js and, when web/package.json exists, the page.
#     tools/build-web.sh OUTDIR
# Needs Debian's emscripten and node-acorn (and npm for the page).
set -eu
if [ $# -ne 1 ]; then
    echo "usage: tools/build-web.sh OUTDIR" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
build=${VORN_WEB_BUILD_DIR:-$root/build-web}
# emcc's JavaScript optimiser needs acorn from Debian's folder of node modules.
NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export NODE_PATH

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/emscripten.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target vorn
# Each file is written whole or not at all: a copy beside it, then a rename.
install_file() {
    cp "$1" "$out/.$2.tmp"
    mv -f "$out/.$2.tmp" "$out/$2"
}
install_file "$build/vorn.js" vorn.js
install_file "$root/web/engine/engine-worker.js" engine-worker.js

if [ -f "$root/web/package.json" ]; then
    npm --prefix "$root/web" ci
    npm --prefix "$root/web" run build -- "$out"
fi
echo "web build in $out"
