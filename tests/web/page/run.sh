#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The web page's tests in headless Chromium: builds the engine for the web and the page
# (tools/build-web.sh), builds the native engine (to read exported games back), and runs
# page.test.mjs against the system browser. Installs what is missing: chromium and
# emscripten from Debian, the test's npm packages with npm ci. Never downloads a browser.
#     tests/web/page/run.sh [WORKDIR]     (default: build-web-page/ in the tree)
# Exit status 0 when every test passes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
work=${1:-$root/build-web-page}
mkdir -p "$work"
work=$(cd "$work" && pwd)

need=""
[ -x /usr/bin/chromium ] || need="$need chromium"
command -v emcc >/dev/null 2>&1 || need="$need emscripten"
[ -d /usr/share/nodejs/acorn ] || need="$need node-acorn"
command -v npm >/dev/null 2>&1 || need="$need npm"
command -v cmake >/dev/null 2>&1 || need="$need cmake"
command -v g++ >/dev/null 2>&1 || need="$need g++"
if [ -n "$need" ]; then
    echo "installing:$need"
    apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >/dev/null
fi

# The browser test library without its browser download: the system Chromium is used.
PUPPETEER_SKIP_DOWNLOAD=1 npm --prefix "$here" ci --no-audit --no-fund --loglevel=error

# VORN_WEB_DIR (a web folder already built) and VORN_NATIVE (a native vorn) may be given, so
# that a caller who has built them does not build them again. VORN_BUILD_WEB may name another
# tree's build script (the engine build before the trees merge); the page is then bundled from
# this tree.
site=${VORN_WEB_DIR:-}
if [ -z "$site" ] || [ ! -f "$site/vorn.js" ]; then
    site=$work/site
    VORN_WEB_BUILD_DIR="$work/wasm" timeout 1200 sh "${VORN_BUILD_WEB:-$root/tools/build-web.sh}" "$site"
fi
site=$(cd "$site" && pwd)
if [ ! -f "$site/app.js" ]; then
    npm --prefix "$root/web" ci --no-audit --no-fund --loglevel=error
    npm --prefix "$root/web" run build -- "$site"
fi
[ -f "$site/vorn.js" ] && [ -f "$site/engine-worker.js" ] && [ -f "$site/app.js" ] || {
    echo "the web build left no page in $site" >&2
    exit 1
}

native=${VORN_NATIVE:-}
if [ -z "$native" ] || [ ! -x "$native" ]; then
    cmake -S "$root" -B "$work/native" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF >/dev/null
    cmake --build "$work/native" -j"${JOBS:-$(nproc)}" --target vorn >/dev/null
    native=$work/native/vorn
fi
native=$(cd "$(dirname "$native")" && pwd)/$(basename "$native")

cd "$here"
VORN_SITE="$site" VORN_BIN="$native" CHROMIUM=/usr/bin/chromium \
    timeout 1200 node --test --test-concurrency=1 --test-timeout=240000 page.test.mjs
