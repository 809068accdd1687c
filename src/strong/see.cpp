// SPDX-License-Identifier: GPL-3.0-or-later
// Static exchange evaluation on a private copy of the occupied set: every capture on
// the square takes a man out of the set, so the next first man along each line (a
// rider behind the one that left, a queen behind a bishop) is found as it is uncovered.
#include <bit>

#include "strong/strong.h"

namespace strong {
namespace {

constexpr int VALUE[14] = {0, 100, 100, 630, 630, 325, 325, 500, 500, 900, 900, 20000, 20000, 0};

int firstManIn(int sq, int step, uint64_t occ) {
    const uint64_t men = rays[bitIndex[sq]][rayOfStep[step + 25]] & occ;
    if (men == 0) return 0;
    return squareOfBit[step > 0 ? std::countr_zero(men) : 63 - std::countl_zero(men)];
}

bool present(int sq, uint64_t occ) { return fileOf[sq] >= 0 && (occ & squareBit(sq)); }

// The square of the least valuable man of side `by` that attacks `sq` through `occ`,
// or 0.
int leastAttacker(const Cell* b, int sq, int by, uint64_t occ) {
    const int pawn = by ? wP : bP;
    const int p1 = by ? sq - 13 : sq + 13, p2 = by ? sq - 11 : sq + 11;
    if (b[p1].piece == pawn && present(p1, occ)) return p1;
    if (b[p2].piece == pawn && present(p2, occ)) return p2;
    // In order of value: bishop, rook, nightrider, queen.
    const int bishop = by ? wB : bB, rook = by ? wR : bR, rider = by ? wN : bN, queen = by ? wQ : bQ;
    int queenSq = 0;
    for (int d : diagonalSteps) {
        const int t = firstManIn(sq, d, occ);
        if (t == 0) continue;
        if (b[t].piece == bishop) return t;
        if (b[t].piece == queen) queenSq = t;
    }
    int riderSq = 0;
    for (int d : straightSteps) {
        const int t = firstManIn(sq, d, occ);
        if (t == 0) continue;
        if (b[t].piece == rook) return t;
        if (b[t].piece == queen) queenSq = t;
    }
    for (int d : riderLeaps) {
        const int t = firstManIn(sq, d, occ);
        if (t != 0 && b[t].piece == rider) {
            riderSq = t;
            break;
        }
    }
    if (riderSq) return riderSq;
    if (queenSq) return queenSq;
    const int king = by ? wK : bK;
    for (int d : kingSteps)
        if (b[sq + d].piece == king && present(sq + d, occ)) return sq + d;
    return 0;
}

int promotedValue(Move m) {
    if (m & MF_PROMO_Q) return VALUE[wQ];
    if (m & MF_PROMO_R) return VALUE[wR];
    if (m & MF_PROMO_B) return VALUE[wB];
    return VALUE[wN];
}

}  // namespace

int seeValue(int piece) { return VALUE[piece]; }

int see(Move m) { return see(pos, m); }

int see(const Position& position, Move m) {
    const int from = moveFrom(m), to = moveTo(m);
    int side = position.side;
    uint64_t occ = position.occupied & ~squareBit(from);
    int gain[40];
    gain[0] = (m & MF_EP) ? VALUE[wP] : VALUE[position.board[to].piece];
    int onSquare = VALUE[position.board[from].piece];
    if (m & MF_PROMOTE) {
        gain[0] += promotedValue(m) - VALUE[wP];
        onSquare = promotedValue(m);
    }
    if (m & MF_EP) occ &= ~squareBit(side ? to - 12 : to + 12);
    occ |= squareBit(to);
    int d = 0;
    side ^= 1;
    while (d < 38) {
        const int a = leastAttacker(position.board, to, side, occ);
        if (a == 0) break;
        ++d;
        gain[d] = onSquare - gain[d - 1];
        onSquare = VALUE[position.board[a].piece];
        occ &= ~squareBit(a);
        side ^= 1;
        // A king that took is recaptured at once: the exchange ends the move before.
        if (onSquare == VALUE[wK] && leastAttacker(position.board, to, side, occ)) {
            --d;
            break;
        }
    }
    while (d > 0) {
        gain[d - 1] = -(-gain[d - 1] > gain[d] ? -gain[d - 1] : gain[d]);
        --d;
    }
    return gain[0];
}

}  // namespace strong
