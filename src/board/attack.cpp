// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/board.h"

namespace {
// A king counts on the first square of each line only, `rider` and `queen` on the first
// man of the line.
inline bool lineAttacked(const Cell* b, int sq, const int (&dirs)[4], int king, int rider, int queen) {
    for (int d : dirs) {
        if (b[sq + d].piece == king) return true;
        const int t = firstMan(sq, d);
        if (t == 0) continue;
        const int p = b[t].piece;
        if (p == rider || p == queen) return true;
    }
    return false;
}

// The first step from square a toward square b when b lies on a line along which a man
// could attack a (a rank, a file, a diagonal or a nightrider line), else 0.
constexpr int sign(int x) { return (x > 0) - (x < 0); }
constexpr int lineStepBetween(int a, int b) {
    if (a == b || fileOf[a] < 0 || fileOf[b] < 0) return 0;
    const int df = fileOf[b] - fileOf[a], dr = rankOf[b] - rankOf[a];
    const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    if (df == 0 || dr == 0 || adf == adr) return NORTH * sign(dr) + EAST * sign(df);
    if (adf == 2 * adr) return NORTH * sign(dr) + 2 * EAST * sign(df);
    if (adr == 2 * adf) return 2 * NORTH * sign(dr) + EAST * sign(df);
    return 0;
}
using LineSteps = std::array<std::array<int8_t, NUM_SQUARES>, NUM_SQUARES>;
constexpr LineSteps makeLineSteps() {
    LineSteps t{};
    for (int a = 0; a < NUM_SQUARES; ++a)
        for (int b = 0; b < NUM_SQUARES; ++b) t[a][b] = static_cast<int8_t>(lineStepBetween(a, b));
    return t;
}
constexpr LineSteps lineStep = makeLineSteps();  // 20 kB
static_assert(lineStep[A1][H8] == NORTH_EAST && lineStep[E1][E8] == NORTH && lineStep[A1][D7] == 25 && lineStep[A1][C2] == 14);
static_assert(lineStep[H8][F7] == -14 && lineStep[E4][E4] == 0 && lineStep[A1][B4] == 0);

}  // namespace

int attackedThrough(int sq, int through, int by) {
    const int d = lineStep[sq][through];
    if (d == 0) return 0;
    const int t = firstMan(sq, d);
    if (t == 0) return 0;
    const int p = pos.board[t].piece;
    switch (d < 0 ? -d : d) {
        case EAST: case NORTH: return p == (by ? wR : bR) || p == (by ? wQ : bQ);
        case NORTH_WEST: case NORTH_EAST: return p == (by ? wB : bB) || p == (by ? wQ : bQ);
        default: return p == (by ? wN : bN);
    }
}

// Looks outward from the square along every line a man could attack it on; the cheap
// pawn squares come first and the answer returns at the first attacker found.
int attacked(int sq, int by) {
    const Cell* b = pos.board;
    const int pawn = by ? wP : bP;
    if (by) {
        if (b[sq + SOUTH_WEST].piece == pawn || b[sq + SOUTH_EAST].piece == pawn) return 1;
    } else {
        if (b[sq + NORTH_EAST].piece == pawn || b[sq + NORTH_WEST].piece == pawn) return 1;
    }

    const int rider = by ? wN : bN;
    for (int d : riderLeaps) {
        const int t = firstMan(sq, d);  // the first man closes the line
        if (t != 0 && b[t].piece == rider) return 1;
    }

    const int king = by ? wK : bK;
    const int queen = by ? wQ : bQ;
    return lineAttacked(b, sq, straightSteps, king, by ? wR : bR, queen) ||
           lineAttacked(b, sq, diagonalSteps, king, by ? wB : bB, queen);
}
