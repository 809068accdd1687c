#include "board/board.h"

namespace {
// A king counts on the first square of each line only, `rider` and `queen` anywhere
// up to the first man.
inline bool lineAttacked(const Cell* b, int sq, const int (&dirs)[4], int king, int rider, int queen) {
    for (int d : dirs) {
        int t = sq + d;
        if (b[t].piece == king) return true;
        for (;; t += d) {
            const int p = b[t].piece;
            if (p == EMPTY) continue;
            if (p == rider || p == queen) return true;
            break;
        }
    }
    return false;
}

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
    for (int d : riderLeaps) {
        for (int t = sq + d;; t += d) {
            int p = b[t].piece;
            if (p == EMPTY) continue;
            if (p == rider) return 1;
            break;  // another man or the border closes the line
        }
    }

    const int king = by ? wK : bK;
    const int queen = by ? wQ : bQ;
    return lineAttacked(b, sq, straightSteps, king, by ? wR : bR, queen) ||
           lineAttacked(b, sq, diagonalSteps, king, by ? wB : bB, queen);
}
