// SPDX-License-Identifier: GPL-3.0-or-later
// Game-end detection for the XBoard dialogue: the fifty-move and repetition
// announcements, mate and stalemate, and the insufficient-material test.
#include <cstdio>

#include "notation/notation.h"

namespace {
void writeResult(const char* text) {
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
}
}  // namespace

GameEndState gameEndState() {
    GameEndState e;
    e.fiftyMoves = pos.fifty > 100;
    e.repetition = repetitions(0, 2).count >= 2;

    generateMoves();
    int legal = 0;
    const int first = pos.firstMove[pos.ply], last = pos.firstMove[pos.ply + 1];
    for (int i = first; i < last; ++i) {
        if (!makeMove(pos.moveStack[i].move)) ++legal;
        takeBack();
    }
    e.noLegalMove = legal == 0;
    e.inCheck = e.noLegalMove && inCheck(pos.side);
    return e;
}

int checkGameEnd() {
    const GameEndState e = gameEndState();
    // The draw lines are written without ending the routine; the return value depends on legal
    // moves alone.
    if (e.fiftyMoves) writeResult("\n1/2-1/2 {fifty move rule}");
    if (e.repetition) writeResult("\n1/2-1/2 {3-fold repetition}");
    if (!e.noLegalMove) return 0;

    if (e.inCheck)
        writeResult(pos.side == WHITE ? "\n0-1 {black mates}" : "\n1-0 {white mates}");
    else
        writeResult("\n1/2-1/2 {stalemate}");
    return 1;
}

// Wider than deadMaterial() (two nightriders, a bishop each): the classic dialogue's claim.
int insufficientMaterial() {
    const MenCount c = countMen();
    for (int s = 0; s < 2; ++s)
        if (c.pawns[s] || c.rooks[s] || c.queens[s]) return 0;
    for (int s = 0; s < 2; ++s)
        if (c.bishops[s] >= 2) return 0;
    for (int s = 0; s < 2; ++s)
        if (c.bishops[s] && c.nightriders[s]) return 0;
    return 1;
}
