#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the strong engine's built-in network from nothing, in two generations: the
# engine plays itself on the hand-made evaluation (--hce), a first network is trained on
# those games and built in; the engine plays itself again on that network, and the
# second network is trained on both sets. Writes src/nnue/network.nnue and the fixture
# the tests check it by, and builds after each generation.
#     tools/nnue/remake.sh [DATADIR]
# DATADIR (default ../nnue-data, outside the repository) gets the data; gen1.bin and
# gen2.bin already there are replaced. POSITIONS, THREADS, TRAIN_THREADS and
# GENERATIONS (1 stops after the first network) may be set.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
data=${1:-$root/../nnue-data}
threads=${THREADS:-$(nproc)}
# More than a few threads made the training slower here, not faster.
train_threads=${TRAIN_THREADS:-$(( threads < 4 ? threads : 4 ))}
positions=${POSITIONS:-3000000}
generations=${GENERATIONS:-2}
mkdir -p "$data"
cd "$root"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$threads" --target vorn

# datagen N FILE [--hce]: the Nth generation's games, on its own seed
datagen() {
    rm -f "$2"
    time ./build/vorn --strong datagen "$2" --threads "$threads" --nodes 5000 --random-plies 8 \
        --positions "$positions" --seed "$1" ${3:-}
}
# train SEED EPOCHS DATA...: the built-in network and its fixture, then the build
train() {
    seed=$1 epochs=$2
    shift 2
    time /usr/bin/python3 tools/nnue/train.py "$@" --out src/nnue/network.nnue --epochs "$epochs" \
        --seed "$seed" --threads "$train_threads" --fixture tests/data/nnue-fixture.txt
    cmake --build build -j"$threads"
}

datagen 1 "$data/gen1.bin" --hce
train 1 30 "$data/gen1.bin"
[ "$generations" -ge 2 ] || exit 0
datagen 2 "$data/gen2.bin"
train 2 20 "$data/gen1.bin" "$data/gen2.bin"
