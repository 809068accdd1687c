// SPDX-License-Identifier: GPL-3.0-or-later
// Piece-square tables used only to give quiet moves a first ordering score. They are
// written for White with rank 8 first; Black reads the vertical mirror, except for the
// end-game king table, which both kings read as it stands.
#include "board/board.h"

namespace {

using Grid = std::array<int, 64>;  // rank 8 first, a to h

// Builds the two tables that pushMove indexes by piece code and square, one for the middle game
// and one for the end game. Each 64-entry grid is spread over the 144-cell mailbox, and build
// chooses the grid and the view for each piece code. A quiet move earns the entry of its target
// less that of its origin, so only differences within a grid matter: e2-e4 gains 40 - 10 = 30
// here.
constexpr Grid pawnMiddle = {
     0,  0,  0,  0,  0,  0,  0,  0,
    15, 20, 38, 48, 48, 38, 20, 15,
    10, 15, 33, 43, 43, 33, 15, 10,
     5, 10, 30, 40, 40, 30, 10,  5,
     5, 10, 30, 40, 40, 30, 10,  5,
     5, 10, 15, 15, 15, 15, 10,  5,
    10, 10, 10, 10, 10, 10, 10, 10,
     0,  0,  0,  0,  0,  0,  0,  0,
};
constexpr Grid pawnEnd = {
     0,  0,  0,  0,  0,  0,  0,  0,
    40, 45, 50, 55, 55, 50, 45, 40,
    25, 30, 35, 40, 40, 35, 30, 25,
    15, 20, 25, 30, 30, 25, 20, 15,
    10, 15, 20, 25, 25, 20, 15, 10,
     5, 10, 15, 20, 20, 15, 10,  5,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
};
// The ranks read the same from top and bottom, so build gives both colours one unmirrored table,
// as it does for the bishop; an uneven edit would need a mirrored view for Black.
constexpr Grid nightrider = {
     0,  2,  5,  5,  5,  5,  2,  0,
     2,  7, 10, 15, 15, 10,  7,  2,
     5, 10, 18, 20, 20, 18, 10,  5,
     5, 12, 20, 40, 40, 20, 12,  5,
     5, 12, 20, 40, 40, 20, 12,  5,
     5, 10, 18, 20, 20, 18, 10,  5,
     2,  7, 10, 15, 15, 10,  7,  2,
     0,  2,  5,  5,  5,  5,  2,  0,
};
constexpr Grid bishop = {
     0,  2,  5,  5,  5,  5,  2,  0,
     2, 30, 15, 18, 18, 15, 30,  2,
     5, 15, 30, 20, 20, 30, 15,  5,
     5, 10, 20, 40, 40, 20, 10,  5,
     5, 10, 20, 40, 40, 20, 10,  5,
     5, 15, 30, 20, 20, 30, 15,  5,
     2, 30, 15, 18, 18, 15, 30,  2,
     0,  2,  5,  5,  5,  5,  2,  0,
};
constexpr Grid rook = {
    27, 29, 31, 33, 33, 31, 29, 27,
    27, 29, 31, 33, 33, 31, 29, 27,
    12, 14, 16, 18, 18, 16, 14, 12,
     0,  2,  3,  4,  4,  3,  2,  0,
     0,  2,  3,  4,  4,  3,  2,  0,
     0,  2,  3,  4,  4,  3,  2,  0,
     0,  2,  3,  4,  4,  3,  2,  0,
     5,  7,  9, 11, 11,  9,  7,  5,
};
constexpr Grid queen = {
    16, 17, 18, 19, 19, 18, 17, 16,
    16, 17, 18, 19, 19, 18, 17, 16,
     9, 10, 11, 12, 12, 11, 10,  9,
     7,  8,  9, 10, 10,  9,  8,  7,
     6,  7,  8,  9,  9,  8,  7,  6,
     5,  6,  7,  8,  8,  7,  6,  5,
     4,  5,  6,  7,  7,  6,  5,  4,
     3,  4,  5,  6,  6,  5,  4,  3,
};
// Castling is scored as a quiet move by the king's squares: e1-g1 gains 100 - 0, while e1-f1 gains
// nothing.
constexpr Grid kingMiddle = {
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,
    80, 90,100,  0,  0,  0,100, 80,
};
// Not quite symmetrical: b8 has 10 and b1 has 5, so mirroring it would change the scores of
// Black's king.
constexpr Grid kingEnd = {
     0, 10, 10, 10, 10, 10,  5,  0,
     5, 15, 20, 20, 20, 20, 15,  5,
    10, 20, 25, 30, 30, 25, 20, 10,
    10, 20, 30, 40, 40, 30, 20, 10,
    10, 20, 30, 40, 40, 30, 20, 10,
    10, 20, 25, 30, 30, 25, 20, 10,
     5, 15, 20, 20, 20, 20, 15,  5,
     0,  5, 10, 10, 10, 10,  5,  0,
};

// Spreads a rank-8-first grid over the mailbox; `mirror` gives Black's view.
constexpr std::array<int, NUM_SQUARES> spread(const Grid& g, bool mirror) {
    std::array<int, NUM_SQUARES> t{};
    for (int i = 0; i < 64; ++i) {
        int sq = fenSquare[i];
        // Entry 0 is a8 = 110; mirrored it goes to 12 * (11 - 9) + 2 = 26, which is a1. Border
        // cells keep 0.
        t[mirror ? flipSquare[sq] : sq] = g[i];
    }
    return t;
}

constexpr std::array<std::array<int, NUM_SQUARES>, 13> build(const Grid& pawn, const Grid& king,
                                                              bool mirrorKing) {
    // Row 0 stays zero and EMPTY = 13 has no row, so a lookup needs a man on the square.
    std::array<std::array<int, NUM_SQUARES>, 13> t{};
    t[wP] = spread(pawn, false);
    t[bP] = spread(pawn, true);
    t[wN] = t[bN] = spread(nightrider, false);
    t[wB] = t[bB] = spread(bishop, false);
    t[wR] = spread(rook, false);
    t[bR] = spread(rook, true);
    t[wQ] = spread(queen, false);
    t[bQ] = spread(queen, true);
    t[wK] = spread(king, false);
    t[bK] = spread(king, mirrorKing);
    return t;
}

}  // namespace

constexpr std::array<std::array<int, NUM_SQUARES>, 13> orderPstMiddleTable = build(pawnMiddle, kingMiddle, true);
constexpr std::array<std::array<int, NUM_SQUARES>, 13> orderPstEndTable = build(pawnEnd, kingEnd, false);
// The extern declaration in board.h gives these const arrays external linkage. Copying from a
// constexpr table keeps them constant-initialised, ready before any start-up code runs.
const std::array<std::array<int, NUM_SQUARES>, 13> orderPstMiddle = orderPstMiddleTable;
const std::array<std::array<int, NUM_SQUARES>, 13> orderPstEnd = orderPstEndTable;
