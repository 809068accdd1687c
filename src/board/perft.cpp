// SPDX-License-Identifier: GPL-3.0-or-later
// Perft: leaf paths of legal moves. The last ply is counted without making most moves:
// when the side to move is not in check, a move by a man that is neither the king nor
// pinned against it (along a line or a nightrider line), and not an en-passant capture,
// cannot leave the king attacked. Every other move is made and tested as usual.
#include "board/board.h"

namespace {


// One stamp per counted node: 64 bits never wrap, where 32 pass 2^31 from depth 8 on.
uint64_t pinMark[NUM_SQUARES];
uint64_t pinStamp = 0;

// Marks the own man that stands first on the line from the king when the next man on
// that line is an enemy `a` or `b` (which would attack the king once the man moves).
void markPin(int king, int d, int own, int a, int b) {
    const Cell* board = pos.board;
    int t = king + d;
    while (board[t].colour == EMPTY) t += d;
    if (board[t].colour != own) return;
    const int candidate = t;
    t += d;
    while (board[t].colour == EMPTY) t += d;
    const int p = board[t].piece;
    if (p == a || p == b) pinMark[candidate] = pinStamp;
}

uint64_t countLeaves() {
    generateMoves();
    const int first = pos.firstMove[pos.ply], last = pos.firstMove[pos.ply + 1];
    const int s = pos.side;
    const int king = pos.kingSq[s];
    const bool checked = inCheck(s);

    ++pinStamp;
    if (!checked) {
        const int own = colourOf(s);
        const int rook = s ? bR : wR, bishop = s ? bB : wB, queen = s ? bQ : wQ, rider = s ? bN : wN;
        for (int d : straightSteps) markPin(king, d, own, rook, queen);
        for (int d : diagonalSteps) markPin(king, d, own, bishop, queen);
        for (int d : riderLeaps) markPin(king, d, own, rider, rider);
    }

    uint64_t total = 0;
    for (int i = first; i < last; ++i) {
        const Move m = pos.moveStack[i].move;
        const int from = moveFrom(m);
        if (!checked && from != king && !(m & MF_EP) && pinMark[from] != pinStamp) {
            ++total;
            continue;
        }
        if (!makeMove(m)) ++total;
        takeBack();
    }
    return total;
}

uint64_t perftAt(int depth) {
    if (depth == 1) return countLeaves();
    generateMoves();
    const int first = pos.firstMove[pos.ply], last = pos.firstMove[pos.ply + 1];
    uint64_t total = 0;
    for (int i = first; i < last; ++i) {
        if (!makeMove(pos.moveStack[i].move)) total += perftAt(depth - 1);
        takeBack();
    }
    return total;
}

}  // namespace

uint64_t perft(int depth) { return perftAt(depth); }
