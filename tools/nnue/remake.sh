#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the strong engine's built-in network from nothing: builds the engine, plays
# its games against itself on the hand-made evaluation (--hce), trains on them and writes
# src/nnue/network.nnue and the fixture the tests check it by, then builds again.
#     tools/nnue/remake.sh [DATADIR]
# DATADIR (default ../nnue-data, outside the repository) gets the data; a gen1.bin
# already there is replaced. POSITIONS, THREADS, EPOCHS and SEED may be set.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
data=${1:-$root/../nnue-data}
threads=${THREADS:-$(nproc)}
positions=${POSITIONS:-3000000}
epochs=${EPOCHS:-30}
seed=${SEED:-1}
mkdir -p "$data"
cd "$root"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$threads" --target vorn
rm -f "$data/gen1.bin"
time ./build/vorn --strong datagen "$data/gen1.bin" --threads "$threads" --nodes 5000 --random-plies 8 \
    --positions "$positions" --seed "$seed" --hce
time /usr/bin/python3 tools/nnue/train.py "$data/gen1.bin" --out src/nnue/network.nnue --epochs "$epochs" \
    --seed "$seed" --threads "$threads" --fixture tests/data/nnue-fixture.txt
cmake --build build -j"$threads"
