// Shared set-up for unit tests: the start-up tables and a position from FEN.
#pragma once

#include "board/board.h"

// Fills the start-up tables once and sets up `fen` (which must be accepted).
void setUp(const char* fen);

// Everything makeMove and takeBack may touch, for bit-for-bit comparisons.
struct Snapshot {
    Cell board[NUM_SQUARES];
    int pieceList[MAX_MEN + 1];
    int pieceIndex[NUM_SQUARES];
    int pieceCount, majors, castleFlags, fifty, side, en_pas, ply, undoCount;
    int material[2], kingSq[2];
    uint64_t hashkey;
    bool operator==(const Snapshot& o) const;
};
Snapshot snapshot();
