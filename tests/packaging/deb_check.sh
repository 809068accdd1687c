#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Debian package in BUILD_DIR and checks it as a user's machine would get it:
# its name, control fields and file list, then the engine unpacked from it runs, and
# its man page renders without a warning. Usage: deb_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d /tmp/vorn-deb-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
die() {
    echo "deb check: $*" >&2
    exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/vorn_${version}_$(dpkg --print-architecture).deb"
rm -f "$build"/vorn_*.deb
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; die "cpack failed"; }
[ -f "$deb" ] || die "no $(basename "$deb"): $(ls "$build"/*.deb 2>&1)"

[ "$(dpkg-deb -f "$deb" Section)" = games ] || die "section is not games"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || die "version is not $version"
[[ "$(dpkg-deb -f "$deb" Depends)" == *libc6* ]] || die "no library dependencies: $(dpkg-deb -f "$deb" Depends)"
[ "$(dpkg-deb -f "$deb" Recommends)" = xboard ] || die "Recommends is not xboard: $(dpkg-deb -f "$deb" Recommends)"
[ -z "$(dpkg-deb -f "$deb" Suggests)" ] || die "Suggests: $(dpkg-deb -f "$deb" Suggests)"
dpkg-deb -e "$deb" "$scratch/control"
[ "$(ls "$scratch/control" | tr '\n' ' ')" = "control md5sums " ] || die "control files: $(ls "$scratch/control")"

# The file list: permissions, owner, size, date and time stripped.
listing=$(dpkg-deb -c "$deb")
files=$(sed -E 's/^([^ ]+ +){5}//' <<<"$listing" | grep -v '/$' | LC_ALL=C sort)
expected="./usr/games/vorn
./usr/games/vorn-xboard
./usr/share/applications/vorn-strong.desktop
./usr/share/applications/vorn.desktop
./usr/share/doc/vorn/changelog.gz
./usr/share/doc/vorn/copyright
./usr/share/games/plugins/xboard/vorn-strong.eng
./usr/share/games/plugins/xboard/vorn.eng
./usr/share/games/vorn/vorn-start.fen
./usr/share/man/man6/vorn-xboard.6.gz -> vorn.6.gz
./usr/share/man/man6/vorn.6.gz"
[ "$files" = "$expected" ] || die $'file list\n--- expected\n'"$expected"$'\n--- got\n'"$files"
grep -q '^-rwxr-xr-x root/root .* \./usr/games/vorn$' <<<"$listing" || die "engine not 0755 root"

root="$scratch/root"
dpkg -x "$deb" "$root"
# The copyright file in Debian's machine-readable form, under the GPL, version 3 or later.
copyright=$(cat "$root/usr/share/doc/vorn/copyright")
[[ "$copyright" == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"$'\n'* ]] ||
    die "copyright: not the machine-readable format"
grep -qx 'License: GPL-3.0-or-later' <<<"$copyright" || die "copyright: no GPL-3.0-or-later licence"
grep -q '/usr/share/common-licenses/GPL-3' <<<"$copyright" || die "copyright: no pointer to the licence text"

# The change log, made from CHANGELOG.md: Debian's tools read every entry of it, and the
# first is this version's.
zcat "$root/usr/share/doc/vorn/changelog.gz" >"$scratch/changelog"
dpkg-parsechangelog -l "$scratch/changelog" --all >/dev/null 2>"$scratch/changelog.err" ||
    die "changelog: $(cat "$scratch/changelog.err")"
[ ! -s "$scratch/changelog.err" ] || die "changelog: $(cat "$scratch/changelog.err")"
first=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)
[ "$first" = "$version" ] || die "changelog: first entry $first, not $version"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Source)" = vorn ] || die "changelog: not the source vorn"
vorn="$root/usr/games/vorn"
[ "$("$vorn" --version)" = "vorn $version" ] || die "--version: $("$vorn" --version)"
mkdir "$scratch/run"
cd "$scratch/run"
bench=$(timeout 120 "$vorn" bench 3)
grep -q '^Nodes searched: [0-9]' <<<"$bench" || die "bench 3 gave no node total: $bench"
handshake=$(printf 'uci\nisready\nquit\n' | timeout 20 "$vorn")
[[ "$handshake" == *$'\nid name Vorn_v62\nid author Brenholt\n'*$'uciok\nreadyok' ]] || die "UCI handshake: $handshake"

zcat "$root/usr/share/man/man6/vorn.6.gz" >"$scratch/vorn.6"
warnings=$(groff -man -ww -z "$scratch/vorn.6" 2>&1)
[ -z "$warnings" ] || die "man page warnings: $warnings"
grep -q "\"vorn $version\"" "$scratch/vorn.6" || die "man page without the version"
echo "deb check passed: $(basename "$deb")"
