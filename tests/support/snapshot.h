// SPDX-License-Identifier: GPL-3.0-or-later
// Free of any test framework, so that the unit tests and the fuzz targets share it.
#pragma once

#include "board/board.h"

// Everything makeMove and takeBack may touch, for bit-for-bit comparisons.
struct Snapshot {
    Cell board[NUM_SQUARES];
    int pieceList[MAX_MEN + 1];
    int pieceIndex[NUM_SQUARES];
    int pieceCount, majors, castleFlags, fifty, side, en_pas, ply, undoCount;
    int material[2], kingSq[2];
    uint64_t hashkey, pawnKey, occupied, pieceSet[14];
    bool operator==(const Snapshot& o) const;
};
Snapshot snapshot();
