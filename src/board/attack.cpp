#include "board/board.h"

namespace {
constexpr int leaps[8] = {14, 10, 25, 23, -14, -10, -25, -23};
constexpr int straight[4] = {1, -1, 12, -12};
constexpr int diagonal[4] = {13, -13, 11, -11};
}  // namespace

// Looks outward from the square along every line a man could attack it on; the cheap
// pawn squares come first and the answer returns at the first attacker found.
int attacked(int sq, int by) {
    const Cell* b = pos.board;
    const int pawn = by ? wP : bP;
    if (by) {
        if (b[sq - 13].piece == pawn || b[sq - 11].piece == pawn) return 1;
    } else {
        if (b[sq + 13].piece == pawn || b[sq + 11].piece == pawn) return 1;
    }

    const int rider = by ? wN : bN;
    for (int d : leaps) {
        for (int t = sq + d;; t += d) {
            int p = b[t].piece;
            if (p == EMPTY) continue;
            if (p == rider) return 1;
            break;  // another man or the border closes the line
        }
    }

    const int king = by ? wK : bK;
    const int rook = by ? wR : bR;
    const int bishop = by ? wB : bB;
    const int queen = by ? wQ : bQ;
    for (int d : straight) {
        int t = sq + d;
        if (b[t].piece == king) return 1;
        for (;; t += d) {
            int p = b[t].piece;
            if (p == EMPTY) continue;
            if (p == rook || p == queen) return 1;
            break;
        }
    }
    for (int d : diagonal) {
        int t = sq + d;
        if (b[t].piece == king) return 1;
        for (;; t += d) {
            int p = b[t].piece;
            if (p == EMPTY) continue;
            if (p == bishop || p == queen) return 1;
            break;
        }
    }
    return 0;
}
