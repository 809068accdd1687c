#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the strong evaluation's weights from nothing: builds the engine and the tools,
# plays games with the referee, keeps their quiet positions and fits the weights.
#
#     tools/tune.sh OUT [GAMES]
#
# OUT holds everything made on the way (build, engine specs, games, positions, logs).
# GAMES (default 400) is the number of games of each pairing: the classic engine against
# Fairy-Max and against itself, and the strong evaluation (the strong engine when
# `vorn --strong` plays, else vorn_evalprobe) against the classic engine and against
# itself; every run starts from other random openings. The fit starts from, and is
# pulled toward, FROM (default tools/strongeval-start.inc: the classic evaluation's
# numbers); the fitted weights replace src/strongeval/params.inc.
#
# Environment: MATCH (the referee's folder, default /work/lab/match), FAIRYMAX
# (default /usr/games/fairymax), TC (default 2+0.02), CONCURRENCY (default 4),
# ITERATIONS (default 600), THREADS (default 4), LAMBDA (the pull, default 1e-7),
# CHECK (games of the fitted weights against FROM's afterwards, default 0), STAGES
# (default "build games extract fit check").
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: tools/tune.sh OUT [GAMES]" >&2
    exit 2
fi
REPO=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
OUT=$(cd "$1" && pwd)
GAMES=${2:-400}
MATCH=${MATCH:-/work/lab/match}
FAIRYMAX=${FAIRYMAX:-/usr/games/fairymax}
TC=${TC:-2+0.02}
CONCURRENCY=${CONCURRENCY:-4}
ITERATIONS=${ITERATIONS:-600}
THREADS=${THREADS:-4}
LAMBDA=${LAMBDA:-1e-7}
FROM=${FROM:-$REPO/tools/strongeval-start.inc}
CHECK=${CHECK:-0}
STAGES=${STAGES:-build games extract fit check}
PARAMS=$REPO/src/strongeval/params.inc
BUILD=$OUT/build
export FAIRYMAX

stage() { [[ " $STAGES " == *" $1 "* ]]; }

# A spec for the referee: name, command, extra arguments as a JSON list.
spec() {
    cat > "$OUT/engines/$1.json" <<EOF
{"name": "$1", "command": "$2", "args": $3, "protocol": "uci", "variant": null,
 "promotion": "h", "fenNightrider": "h",
 "rejectPatterns": ["^illegal move!", "^ILLEGAL PARSE", "^not understood", "^unknown command"]}
EOF
}

# One run of GAMES games between two specs, from random openings of `plies` plies.
play() {
    local name=$1 a=$2 b=$3 plies=$4 start=$5 games=${6:-$GAMES}
    [ -e "$OUT/games/$name/games.pgn" ] && return 0
    node "$MATCH/match.js" -a "$a" -b "$b" -n "$games" -c "$CONCURRENCY" --tc "$TC" \
        --openings "random:$plies" --seed "$start" -q -o "$OUT/games/$name.part" > "$OUT/logs/$name.txt" 2>&1
    mv "$OUT/games/$name.part" "$OUT/games/$name"
    tail -n 3 "$OUT/logs/$name.txt"
}

mkdir -p "$OUT/engines" "$OUT/games" "$OUT/logs"

if stage build; then
    cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_EVAL_PROBE=ON > "$OUT/logs/cmake.txt"
    cmake --build "$BUILD" -j8 --target vorn vorn_tune vorn_evalprobe > "$OUT/logs/build.txt"
fi
# Frozen copies, so that a later build does not change an engine between games.
mkdir -p "$OUT/bin"
cp "$BUILD/vorn" "$BUILD/vorn_evalprobe" "$BUILD/vorn_tune" "$OUT/bin/"
spec classic "$OUT/bin/vorn" '[]'
if echo quit | "$OUT/bin/vorn" --strong > /dev/null 2>&1; then
    spec strong "$OUT/bin/vorn" '["--strong"]'
else
    spec strong "$OUT/bin/vorn_evalprobe" '[]'
fi
FM=$MATCH/engines/fairymax.json

if stage games; then
    play classic-fairymax "$OUT/engines/classic.json" "$FM" 6 11
    play classic-self "$OUT/engines/classic.json" "$OUT/engines/classic.json" 8 12
    play strong-classic "$OUT/engines/strong.json" "$OUT/engines/classic.json" 6 13
    play strong-self "$OUT/engines/strong.json" "$OUT/engines/strong.json" 8 14
    play strong-fairymax "$OUT/engines/strong.json" "$FM" 6 15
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
        cmake --build "$BUILD-$set" -j8 --target vorn vorn_evalprobe > "$OUT/logs/build-$set.txt"
        if grep -q vorn_evalprobe "$OUT/engines/strong.json"; then
            cp "$BUILD-$set/vorn_evalprobe" "$OUT/bin/probe-$set"
            spec "$set" "$OUT/bin/probe-$set" '[]'
        else
            cp "$BUILD-$set/vorn" "$OUT/bin/vorn-$set"
            spec "$set" "$OUT/bin/vorn-$set" '["--strong"]'
        fi
    done
    play check-after-before "$OUT/engines/after.json" "$OUT/engines/before.json" 6 21 "$CHECK"
    python3 "$REPO/tools/elo.py" "$OUT/games/check-after-before/games.pgn" after
fi
