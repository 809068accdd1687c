#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch prefix and checks what a user gets: the files and
# their places, the man page, the launcher's XBoard command line and the per-user folder
# the engine runs in. Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
scratch=$(mktemp -d /tmp/vorn-install-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
expect_eq() {  # what, expected, actual
    [ "$2" == "$3" ] || fail "$1"$'\n--- expected\n'"$2"$'\n--- got\n'"$3"
}

prefix="$scratch/pre fix"  # a blank in the prefix must not matter
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }

expect_eq "installed files" \
"bin/vorn
bin/vorn-xboard
share/applications/vorn-strong.desktop
share/applications/vorn.desktop
share/games/plugins/xboard/vorn-strong.eng
share/games/plugins/xboard/vorn.eng
share/games/vorn/vorn-start.fen
share/man/man6/vorn-xboard.6 -> vorn.6
share/man/man6/vorn.6" \
"$(cd "$prefix" && find . -type f -printf '%P\n' -o -type l -printf '%P -> %l\n' | LC_ALL=C sort)"
for f in bin/vorn bin/vorn-xboard; do [ -x "$prefix/$f" ] || fail "$f is not executable"; done

# The man page: no warning from groff, and the version of the build.
version=$("$prefix/bin/vorn" --version)
expect_eq "groff warnings" "" "$(groff -man -ww -z "$prefix/share/man/man6/vorn.6" 2>&1)"
grep -q "^\.TH VORN 6 .*\"${version}\"" "$prefix/share/man/man6/vorn.6" || fail "man page does not carry '$version'"

# The man page's FILES name every file installed for XBoard and the desktop.
while IFS= read -r f; do
    rel=${f#"$prefix/"}
    grep -qxF ".I ${rel//-/\\-}" "$prefix/share/man/man6/vorn.6" || fail "man page FILES leave out $rel"
done < <(find "$prefix/share/games" "$prefix/share/applications" -type f)

# XBoard's plugin: three lines, the second the engine command, the variant fairy.
# XBoard puts a plugin's command in its engine list as `"NAME" -fd DIR OPTIONS` when the
# command line reads `cd DIR OPTIONS;NAME`: the list then shows the name. The strong
# entry also switches a plain XBoard to the variant fairy.
expect_eq "plugin file" $'plugin spec 0.0\ncd . -fcp "vorn-xboard --engine";Vorn\nfairy' \
    "$(cat "$prefix/share/games/plugins/xboard/vorn.eng")"
grep -qx 'Exec=vorn-xboard' "$prefix/share/applications/vorn.desktop" || fail "desktop entry does not start vorn-xboard"
# The strong engine's plugin and desktop entry, beside the classic ones.
expect_eq "strong plugin file" \
    $'plugin spec 0.0\ncd . -variant fairy -fcp "vorn-xboard --engine --strong";Vorn (strong)\nfairy' \
    "$(cat "$prefix/share/games/plugins/xboard/vorn-strong.eng")"
grep -qx 'Exec=vorn-xboard --strong' "$prefix/share/applications/vorn-strong.desktop" ||
    fail "strong desktop entry does not start vorn-xboard --strong"
grep -qx 'Name=Vorn (strong)' "$prefix/share/applications/vorn-strong.desktop" || fail "strong desktop entry name"

# The start position is the engine's own, with the nightriders written H.
fen=$(cat "$prefix/share/games/vorn/vorn-start.fen")
expect_eq "start position" "rhbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RHBQKBHR w KQkq - 0 1" "$fen"
# The man page writes it with the same letters (a minus sign is "\-" there).
grep -qxF ".B ${fen/ - / \\- }" "$prefix/share/man/man6/vorn.6" || fail "man page start position is not '$fen'"
expect_eq "perft 3 from the installed start position" "$("$build/vorn" perft 3)" \
    "$(timeout 60 "$prefix/bin/vorn" perft 3 $fen)"

# The engine as the plugin starts it: in the user's folder, made when missing, with the
# same dialogue as the bare engine. Vorn.ini and log.txt live there.
export XDG_DATA_HOME="$scratch/data home"
folder="$XDG_DATA_HOME/vorn"
session=$'uci\nsetoption name PassedPawn value 100\nquit\n'
direct=$(cd "$(mktemp -d "$scratch/direct-XXXXXX")" && timeout 20 "$build/vorn" <<<"$session")
expect_eq "dialogue through the launcher" "$direct" \
    "$(cd "$scratch" && timeout 20 env PATH="$prefix/bin:$PATH" vorn-xboard --engine <<<"$session")"
expect_eq "log in the user's folder" $'\nPassedPawn adjusted to 100' "$(cat "$folder/log.txt" 2>&1)"
[ ! -e "$scratch/log.txt" ] || fail "log.txt written in the caller's directory"
echo 32 >"$folder/Vorn.ini"
out=$(timeout 20 "$prefix/bin/vorn-xboard" --engine <<<$'xboard\nquit\n')
[[ "$out" == *$'\nnumelem set to 32'* ]] || fail "Vorn.ini in the user's folder not read: $out"

# The strong engine through the launcher, as its plugin starts it.
out=$(cd "$scratch" && timeout 20 env PATH="$prefix/bin:$PATH" vorn-xboard --engine --strong <<<$'uci\nquit\n')
[[ "$out" == "id name Vorn strong "* ]] || fail "vorn-xboard --engine --strong: $out"

# Without XDG_DATA_HOME the folder is under ~/.local/share.
out=$(cd "$scratch" && timeout 20 env -u XDG_DATA_HOME HOME="$scratch/home" "$prefix/bin/vorn-xboard" --engine <<<$'quit\n')
[ -d "$scratch/home/.local/share/vorn" ] || fail "no folder under HOME/.local/share"

# The launcher's XBoard command line, seen by a stand-in XBoard first on PATH. XBoard
# splits the engine command at blanks, so the engine in "pre fix" is found through PATH.
mkdir -p "$scratch/fake"
cat >"$scratch/fake/xboard" <<'EOF'
#!/bin/sh
prev= fcp=
for a in "$@"; do [ "$prev" = -fcp ] && fcp=$a; prev=$a; done
echo "cwd=$PWD engine=$(command -v "${fcp%% *}")"
for a in "$@"; do echo "[$a]"; done
EOF
chmod +x "$scratch/fake/xboard"
expect_eq "XBoard command line" \
"cwd=$scratch engine=$prefix/bin/vorn
[-settingsFile]
[$folder/xboard-settings]
[-saveSettingsFile]
[$folder/xboard-settings]
[-fcp]
[vorn]
[-fd]
[$folder]
[-variant]
[fairy]
[-testLegality]
[false]
[-lpf]
[$prefix/share/games/vorn/vorn-start.fen]
[-tc]
[5]
[-mode]
[Machine White]" \
"$(cd "$scratch" && PATH="$scratch/fake:$PATH" "$prefix/bin/vorn-xboard" -tc 5 -mode "Machine White")"

# --help and -h are the launcher's own: its usage, and no XBoard started.
for flag in --help -h; do
    out=$(cd "$scratch" && PATH="$scratch/fake:$PATH" "$prefix/bin/vorn-xboard" "$flag" 2>&1)
    status=$?
    expect_eq "vorn-xboard $flag status" 0 "$status"
    [[ "$out" == "usage: vorn-xboard "* && "$out" == *"--engine"* && "$out" == *"vorn-xboard --strong"* &&
        "$out" != *"[-fcp]"* ]] ||
        fail "vorn-xboard $flag: $out"
done

# With neither XDG_DATA_HOME nor HOME there is no folder to run in: a message and a
# failure, and no folder made under the root, for the engine or for XBoard.
for args in --engine -tc; do
    err=$(cd "$scratch" && env -u XDG_DATA_HOME -u HOME PATH="$scratch/fake:$PATH" \
        "$prefix/bin/vorn-xboard" $args </dev/null 2>&1 >"$scratch/no-home.out")
    status=$?
    [ "$status" -ne 0 ] || fail "vorn-xboard $args without HOME exits 0"
    expect_eq "vorn-xboard $args without HOME" \
        "vorn-xboard: neither XDG_DATA_HOME nor HOME is set: no folder for Vorn" "$err"
    expect_eq "vorn-xboard $args without HOME, standard output" "" "$(cat "$scratch/no-home.out")"
done
[ ! -e /.local/share/vorn ] || fail "a folder /.local/share/vorn was made"

# Under a prefix without blanks the engine is named by its full path; the launcher is
# found through a link, as a user's own bin folder may hold it.
plain="$scratch/plain"
cmake --install "$build" --prefix "$plain" >/dev/null || fail "cmake --install to $plain"
mkdir -p "$scratch/links"
ln -s "$plain/bin/vorn-xboard" "$scratch/links/vorn-xboard"
out=$(PATH="$scratch/fake:$PATH" "$scratch/links/vorn-xboard")
[[ "$out" == *$'\n[-fcp]\n['"$plain/bin/vorn]"$'\n'* ]] || fail "launcher through a link: $out"
[[ "$out" == *$'\n[-lpf]\n['"$plain/share/games/vorn/vorn-start.fen]"* ]] || fail "start position through a link: $out"
# The strong engine tells XBoard its start position and men itself: legality testing on.
expect_eq "XBoard command line for the strong engine" \
"cwd=$PWD engine=$plain/bin/vorn
[-settingsFile]
[$folder/xboard-settings]
[-saveSettingsFile]
[$folder/xboard-settings]
[-fcp]
[$plain/bin/vorn --strong]
[-fd]
[$folder]
[-variant]
[fairy]
[-testLegality]
[true]
[-mode]
[Machine Black]" \
"$(PATH="$scratch/fake:$PATH" "$scratch/links/vorn-xboard" --strong -mode "Machine Black")"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "install checks passed"
