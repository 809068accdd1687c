#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The web build's tests, from a bare Debian machine: installs what is missing (emscripten,
# node-acorn, chromium, npm), builds the web folder with tools/build-web.sh and a native
# vorn to compare with, and runs tests/web/engine under Node and in Chromium; then the
# page's own tests (tests/web/page/run.sh) where they exist, unless VORN_WEB_PAGE_TESTS=0.
#     tests/web/run.sh            exit status 0 when every test passes
# VORN_WEB_DIR (the web folder) and VORN_NATIVE (a native vorn) may be given.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)

missing=""
command -v em++ >/dev/null 2>&1 || missing="$missing emscripten"
[ -f /usr/share/nodejs/acorn/package.json ] || missing="$missing node-acorn"
command -v chromium >/dev/null 2>&1 || missing="$missing chromium"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
if [ -n "$missing" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi

out=${VORN_WEB_DIR:-$root/build-web/out}
"$root/tools/build-web.sh" "$out"

if [ -z "${VORN_NATIVE:-}" ]; then
    cmake -S "$root" -B "$root/build-web-native" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
    cmake --build "$root/build-web-native" -j"${JOBS:-$(nproc)}" --target vorn
    VORN_NATIVE=$root/build-web-native/vorn
fi

npm --prefix "$root/tests/web/engine" ci --no-audit --no-fund
(cd "$root/tests/web/engine" &&
    VORN_WEB_DIR=$out VORN_NATIVE=$VORN_NATIVE node --test rules.test.js browser.test.js)

if [ -f "$root/tests/web/page/run.sh" ] && [ "${VORN_WEB_PAGE_TESTS:-1}" != 0 ]; then
    VORN_WEB_DIR=$out VORN_NATIVE=$VORN_NATIVE sh "$root/tests/web/page/run.sh"
fi
