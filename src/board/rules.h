// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed tables of move generation, make/take back and the attack test: read by the
// one global position's operations and by every BoardState's copy of them alike.
#pragma once

#include "board/board.h"

namespace boardrules {

inline constexpr HistoryTable noHistory{};
inline constexpr Move promotionFlags[4] = {MF_PROMOTE | MF_PROMO_Q, MF_PROMOTE | MF_PROMO_R,
                                    MF_PROMOTE | MF_PROMO_B, MF_PROMOTE | MF_PROMO_N};

constexpr bool onLastRank(int sq) { return sq > H7 || sq < A2; }

struct CastlingRule {
    int right, king, kingTo, rookSq, rook;
    int mustBeEmpty[3];
    int mustBeSafe[3];  // tested in this order, the first attacked square ends the test
};

inline constexpr CastlingRule castlingRules[2][2] = {
    {{CASTLE_BK, E8, G8, H8, bR, {F8, G8, 0}, {F8, E8, G8}},
     {CASTLE_BQ, E8, C8, A8, bR, {D8, C8, B8}, {D8, E8, C8}}},
    {{CASTLE_WK, E1, G1, H1, wR, {F1, G1, 0}, {F1, E1, G1}},
     {CASTLE_WQ, E1, C1, A1, wR, {D1, C1, B1}, {D1, E1, C1}}},
};

inline constexpr Cell emptyCell{EMPTY, EMPTY};

struct Promotion {
    int white, black, materialGain;
};

constexpr Promotion promotionFor(Move m) {
    if (m & MF_PROMO_Q) return {wQ, bQ, QUEEN_MATERIAL - PAWN_MATERIAL};
    if (m & MF_PROMO_R) return {wR, bR, ROOK_MATERIAL - PAWN_MATERIAL};
    if (m & MF_PROMO_B) return {wB, bB, BISHOP_MATERIAL - PAWN_MATERIAL};
    return {wN, bN, NIGHTRIDER_MATERIAL - PAWN_MATERIAL};
}

struct RookMove {
    int from, to;
};

constexpr RookMove castlingRook(int kingTo) {
    switch (kingTo) {
        case G1: return {H1, F1};
        case C1: return {A1, D1};
        case G8: return {H8, F8};
        default: return {A8, D8};
    }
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
inline constexpr LineSteps lineStep = makeLineSteps();  // 20 kB
static_assert(lineStep[A1][H8] == NORTH_EAST && lineStep[E1][E8] == NORTH && lineStep[A1][D7] == 25 && lineStep[A1][C2] == 14);
static_assert(lineStep[H8][F7] == -14 && lineStep[E4][E4] == 0 && lineStep[A1][B4] == 0);

}  // namespace boardrules
