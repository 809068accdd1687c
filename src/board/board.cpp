// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/board.h"

#include <cstdlib>
#include <cstring>

// Holds the one global position with its undo record, and the castling and distance tables, which
// have to be filled before use. The functions ending in FromScratch work out keys and square sets
// from the position alone, without changing it.
Position pos;
UndoRecord undoList[UNDO_LIST_SIZE];
int undoCount;
int droppedGamePlies;

void makeRoomForGameMove() {
    if (undoCount < GAME_RECORD_LIMIT) return;
    // Keeps the latest `fifty` records, at most half the limit, since no earlier position can
    // recur after a capture or pawn move.
    int keep = pos.fifty < GAME_RECORD_LIMIT / 2 ? pos.fifty : GAME_RECORD_LIMIT / 2;
    if (keep > undoCount) keep = undoCount;
    const int drop = undoCount - keep;
    // The two ranges can overlap, which memmove allows and memcpy does not.
    std::memmove(undoList, undoList + drop, static_cast<size_t>(keep) * sizeof undoList[0]);
    undoCount = keep;
    // Together with `undoCount` this still gives the game's full length.
    droppedGamePlies += drop;
}

int castleMask[NUM_SQUARES];
int squareDistance[NUM_SQUARES][NUM_SQUARES];

// Each entry holds the rights that survive a move touching that square: E1 removes both of
// White's, H8 only Black's king side.
void fillCastleMask() {
    for (int& m : castleMask) m = CASTLE_ALL;
    castleMask[A1] = CASTLE_ALL & ~CASTLE_WQ;
    castleMask[E1] = CASTLE_ALL & ~(CASTLE_WK | CASTLE_WQ);
    castleMask[H1] = CASTLE_ALL & ~CASTLE_WK;
    castleMask[A8] = CASTLE_ALL & ~CASTLE_BQ;
    castleMask[E8] = CASTLE_ALL & ~(CASTLE_BK | CASTLE_BQ);
    castleMask[H8] = CASTLE_ALL & ~CASTLE_BK;
}

// Border squares take part with their -1 file and rank, as the evaluation expects.
void fillSquareDistance() {
    for (int a = 0; a < NUM_SQUARES; ++a)
        for (int b = 0; b < NUM_SQUARES; ++b) {
            int dr = std::abs(rankOf[a] - rankOf[b]);
            int df = std::abs(fileOf[a] - fileOf[b]);
            // The larger difference is the number of king steps.
            squareDistance[a][b] = dr > df ? dr : df;
        }
}

uint64_t keyFromScratch() {
    uint64_t key = 0;
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        int p = pos.board[sq].piece;
        if (p != OFFBOARD && p != EMPTY) key ^= pieceKey[p][sq];
    }
    return key ^ sideKey[pos.side] ^ castleKey[pos.castleFlags] ^ epKey[pos.en_pas];
}

uint64_t pawnKeyFromScratch() {
    uint64_t key = 0;
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        int p = pos.board[sq].piece;
        if (p == wP || p == bP) key ^= pieceKey[p][sq];
    }
    return key;
}

uint64_t occupiedFromScratch() {
    uint64_t set = 0;
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        const int p = pos.board[sq].piece;
        if (p != OFFBOARD && p != EMPTY) set |= squareBit(sq);
    }
    return set;
}

uint64_t pieceSetFromScratch(int p) {
    uint64_t set = 0;
    for (int sq = 0; sq < NUM_SQUARES; ++sq)
        if (pos.board[sq].piece == p && p != OFFBOARD && p != EMPTY) set |= squareBit(sq);
    return set;
}
