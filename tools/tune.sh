#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the strong evaluation's weights from nothing: builds the engine and the tools,
# plays games between them and Fairy-Max, keeps their quiet positions and fits the weights.
#
#     tools/tune.sh OUT [GAMES]
#
# OUT holds everything made on the way (build, games, positions, logs).
# GAMES (default 400) is the number of games of each pairing: the classic engine against
# Fairy-Max (over XBoard) and against itself, and the strong evaluation (the strong
# engine when `vorn --strong` plays, else vorn_evalprobe) against the classic engine,
# against itself and against Fairy-Max; every run starts from other random openings.
# The games are played and checked by tools/uci_match.py. The fit starts from, and is
# pulled toward, FROM (default tools/strongeval-start.inc: the classic evaluation's
# numbers); the fitted weights replace src/strongeval/params.inc.
#
# Environment: FAIRYMAX (default: fairymax on the PATH, else /usr/games/fairymax, where
# Debian's package puts it), TC (default 2+0.02), CONCURRENCY (default 4), JOBS (build
# jobs, default the machine's cores), ITERATIONS (default 600), THREADS (default 4),
# LAMBDA (the pull, default 1e-7), CHECK (games of the fitted weights against FROM's
# afterwards, default 0), STAGES (default "build games extract fit check").
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: tools/tune.sh OUT [GAMES]" >&2
    exit 2
fi
REPO=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
OUT=$(cd "$1" && pwd)
GAMES=${2:-400}
FAIRYMAX=${FAIRYMAX:-$(command -v fairymax || echo /usr/games/fairymax)}
TC=${TC:-2+0.02}
CONCURRENCY=${CONCURRENCY:-4}
JOBS=${JOBS:-$(nproc)}
ITERATIONS=${ITERATIONS:-600}
THREADS=${THREADS:-4}
LAMBDA=${LAMBDA:-1e-7}
FROM=${FROM:-$REPO/tools/strongeval-start.inc}
CHECK=${CHECK:-0}
STAGES=${STAGES:-build games extract fit check}
PARAMS=$REPO/src/strongeval/params.inc
BUILD=$OUT/build

stage() { [[ " $STAGES " == *" $1 "* ]]; }

# One run of `games` games between two players (NAME=PROTOCOL:COMMAND, as uci_match.py
# takes them), from random openings of `plies` plies; the games are kept as a whole.
play() {
    local name=$1 a=$2 b=$3 plies=$4 seed=$5 games=${6:-$GAMES}
    [ -e "$OUT/games/$name/games.pgn" ] && return 0
    mkdir -p "$OUT/games/$name.part"
    python3 "$REPO/tools/uci_match.py" --engine "$OUT/bin/vorn" -a "$a" -b "$b" --games "$games" \
        --concurrency "$CONCURRENCY" --tc "$TC" --openings "$plies" --seed "$seed" --quiet \
        --pgn "$OUT/games/$name.part/games.pgn" > "$OUT/logs/$name.txt" 2>&1 ||
        { tail -n 5 "$OUT/logs/$name.txt"; return 1; }
    mv "$OUT/games/$name.part" "$OUT/games/$name"
    tail -n 2 "$OUT/logs/$name.txt"
}

mkdir -p "$OUT/games" "$OUT/logs"

if stage build; then
    cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_EVAL_PROBE=ON > "$OUT/logs/cmake.txt"
    cmake --build "$BUILD" -j"$JOBS" --target vorn vorn_tune vorn_evalprobe > "$OUT/logs/build.txt"
fi
# Frozen copies, so that a later build does not change an engine between games.
mkdir -p "$OUT/bin"
cp "$BUILD/vorn" "$BUILD/vorn_evalprobe" "$BUILD/vorn_tune" "$OUT/bin/"
CLASSIC="classic=uci:$OUT/bin/vorn"
if echo quit | "$OUT/bin/vorn" --strong > /dev/null 2>&1; then
    STRONG="strong=uci:$OUT/bin/vorn --strong"
else
    STRONG="strong=uci:$OUT/bin/vorn_evalprobe"
fi
FM="fairymax=xboard:$FAIRYMAX $REPO/tools/fairymax-nightrider.ini"

if stage games; then
    play classic-fairymax "$CLASSIC" "$FM" 6 11
    play classic-self "$CLASSIC" "$CLASSIC" 8 12
    play strong-classic "$STRONG" "$CLASSIC" 6 13
    play strong-self "$STRONG" "$STRONG" 8 14
    play strong-fairymax "$STRONG" "$FM" 6 15
fi

if stage extract; then
    "$OUT/bin/vorn_tune" extract "$OUT/quiet.txt" "$OUT"/games/*/games.pgn | tee "$OUT/logs/extract.txt"
fi

if stage fit; then
    cp "$FROM" "$OUT/params-before.inc"
    "$OUT/bin/vorn_tune" fit "$OUT/quiet.txt" "$OUT/params-before.inc" "$OUT/params-after.inc" \
        "$ITERATIONS" "$THREADS" 10 "$LAMBDA" | tee "$OUT/logs/fit.txt"
    cp "$OUT/params-after.inc" "$PARAMS.tmp" && mv "$PARAMS.tmp" "$PARAMS"
fi

if stage check && [ "$CHECK" -gt 0 ]; then
    # The strong evaluation's engine built twice, once with each set of weights.
    for set in before after; do
        cmake -S "$REPO" -B "$BUILD-$set" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_EVAL_PROBE=ON \
            -DVORN_STRONGEVAL_PARAMS="$OUT/params-$set.inc" > "$OUT/logs/cmake-$set.txt"
        cmake --build "$BUILD-$set" -j"$JOBS" --target vorn vorn_evalprobe > "$OUT/logs/build-$set.txt"
        if [[ $STRONG == *vorn_evalprobe ]]; then
            cp "$BUILD-$set/vorn_evalprobe" "$OUT/bin/probe-$set"
            declare "ENGINE_$set=$set=uci:$OUT/bin/probe-$set"
        else
            cp "$BUILD-$set/vorn" "$OUT/bin/vorn-$set"
            declare "ENGINE_$set=$set=uci:$OUT/bin/vorn-$set --strong"
        fi
    done
    play check-after-before "$ENGINE_after" "$ENGINE_before" 6 21 "$CHECK"
    python3 "$REPO/tools/elo.py" "$OUT/games/check-after-before/games.pgn" after
fi
