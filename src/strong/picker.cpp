// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a stored move is one the generator gives here: the same tests as generation,
// asked of one move. The table may hold a move of another position under the same key
// bits, and a killer or counter move comes from another position by design. And the
// squares the enemy's lesser men attack, for the order of the quiet moves.
#include "strong/picker.h"

namespace strong {
namespace {

constexpr Move PROMOTION_PIECES = MF_PROMO_Q | MF_PROMO_R | MF_PROMO_B | MF_PROMO_N;
constexpr Move ALL_FLAGS = MF_CASTLE | MF_DOUBLE | MF_EP | MF_CAPTURE | MF_PROMOTE | PROMOTION_PIECES;

bool pawnMove(const Position& p, Move m, int from, int to) {
    const int s = p.side;
    const int fwd = pawnStep(s);
    const int target = p.board[to].colour;
    // Onto the last rank a pawn always promotes, to one man.
    const bool promotes = (m & MF_PROMOTE) != 0;
    if (promotes != boardrules::onLastRank(to) || (!promotes && (m & PROMOTION_PIECES))) return false;
    if (promotes && (std::popcount(static_cast<uint32_t>(m & PROMOTION_PIECES)) != 1 ||
                     (m & (MF_CAPTURE | MF_EP | MF_DOUBLE | MF_CASTLE))))
        return false;
    const Move plain = m & ~(MF_PROMOTE | PROMOTION_PIECES);
    if (to == from + fwd) return plain == makeMoveCode(from, to) && target == EMPTY;
    if (to == from + 2 * fwd) {
        const bool startRank = s ? from < A3 : from > H6;
        return m == makeMoveCode(from, to, MF_DOUBLE) && startRank && p.board[from + fwd].colour == EMPTY &&
               target == EMPTY;
    }
    if (to != from + fwd + EAST && to != from + fwd + WEST) return false;
    if (m & MF_EP) return m == makeMoveCode(from, to, MF_CAPTURE | MF_EP) && to == p.en_pas;
    // A promotion by capture carries no capture flag.
    return (plain == makeMoveCode(from, to, promotes ? 0 : MF_CAPTURE)) && target == colourOf(s ^ 1);
}

bool castling(BoardState& b, Move m, int from, int to) {
    const Position& p = b.pos;
    const int s = p.side;
    if (m != makeMoveCode(from, to, MF_CASTLE)) return false;
    for (const boardrules::CastlingRule& r : boardrules::castlingRules[s]) {
        if (r.king != from || r.kingTo != to || p.kingSq[s] != from) continue;
        if (!(p.castleFlags & r.right) || p.board[r.rookSq].piece != r.rook) return false;
        for (int sq : r.mustBeEmpty)
            if (sq != 0 && p.board[sq].piece != EMPTY) return false;
        for (int sq : r.mustBeSafe)
            if (b.attacked(sq, s ^ 1)) return false;
        return true;
    }
    return false;
}

// Whether a man of this kind rides along `step`.
bool ridesAlong(int piece, int step) {
    const int a = step < 0 ? -step : step;
    const bool straight = a == EAST || a == NORTH;
    const bool diagonal = a == NORTH_EAST || a == NORTH_WEST;
    switch (piece) {
        case wN: case bN: return !straight && !diagonal;
        case wB: case bB: return diagonal;
        case wR: case bR: return straight;
        default: return straight || diagonal;  // queen
    }
}

// The squares the men of code `piece` attack along `steps`, up to the first man of each
// line (itself included).
template <size_t N>
uint64_t rideAttacks(const Position& p, int piece, const int (&steps)[N]) {
    uint64_t attacks = 0;
    for (uint64_t men = p.pieceSet[piece]; men; men &= men - 1) {
        const int bit = std::countr_zero(men);
        for (int step : steps) {
            const int k = rayOfStep[step + 25];
            const uint64_t ray = rays[bit][k];
            const uint64_t blockers = ray & p.occupied;
            if (blockers == 0) {
                attacks |= ray;
                continue;
            }
            const int first = step > 0 ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
            attacks |= ray & ~rays[first][k];
        }
    }
    return attacks;
}

}  // namespace

Threats threats(const Position& p) {
    constexpr uint64_t FILE_A = 0x0101010101010101ULL, FILE_H = 0x8080808080808080ULL;
    const bool white = p.side == WHITE;  // the side to move, whose men are threatened
    const int own = white ? 0 : 1;       // black codes are the white ones + 1
    const uint64_t pawns = p.pieceSet[white ? bP : wP];
    Threats t;
    uint64_t attacked = white ? ((pawns >> 9) & ~FILE_H) | ((pawns >> 7) & ~FILE_A)
                              : ((pawns << 9) & ~FILE_A) | ((pawns << 7) & ~FILE_H);
    t.against[wB + own] = attacked;
    // The lines of the greater men are looked along only while a man they threaten is left.
    const uint64_t queens = p.pieceSet[wQ + own], riders = p.pieceSet[wN + own] | queens;
    const uint64_t rooks = p.pieceSet[wR + own] | riders;
    if (rooks) attacked |= rideAttacks(p, white ? bB : wB, diagonalSteps);
    t.against[wR + own] = attacked;
    if (riders) attacked |= rideAttacks(p, white ? bR : wR, straightSteps);
    t.against[wN + own] = attacked;
    if (queens) attacked |= rideAttacks(p, white ? bN : wN, riderLeaps);
    t.against[wQ + own] = attacked;
    return t;
}

bool pseudoLegal(BoardState& b, Move m) {
    const Position& p = b.pos;
    if (m <= 0 || (m & ~(0xFFFF | ALL_FLAGS))) return false;
    const int from = moveFrom(m), to = moveTo(m);
    if (from >= NUM_SQUARES || to >= NUM_SQUARES || fileOf[from] < 0 || fileOf[to] < 0 || from == to) return false;
    const int own = colourOf(p.side);
    if (p.board[from].colour != own || p.board[to].colour == own) return false;
    const int piece = p.board[from].piece;
    if (piece == wP || piece == bP) return pawnMove(p, m, from, to);
    if (m & MF_CASTLE) return (piece == wK || piece == bK) && castling(b, m, from, to);
    // Every other move is a step or a ride, taking what stands on the square it ends on.
    const int target = p.board[to].colour;
    if (m != makeMoveCode(from, to, target == EMPTY ? 0 : MF_CAPTURE)) return false;
    if (piece == wK || piece == bK) {
        for (int d : kingSteps)
            if (from + d == to) return true;
        return false;
    }
    const int step = boardrules::lineStep[from][to];
    if (step == 0 || !ridesAlong(piece, step)) return false;
    for (int sq = from + step; sq != to; sq += step)
        if (p.board[sq].colour != EMPTY) return false;
    return true;
}

}  // namespace strong
