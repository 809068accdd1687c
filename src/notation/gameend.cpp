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

int checkGameEnd() {
    if (pos.fifty > 100) writeResult("\n1/2-1/2 {fifty move rule}");

    if (undoCount != 0) {
        int seen = 0;
        for (int i = 0; i < undoCount; ++i)
            if (undoList[i].hashkey == pos.hashkey) ++seen;
        if (seen >= 2) writeResult("\n1/2-1/2 {3-fold repetition}");
    }

    generateMoves();
    int legal = 0;
    const int first = pos.firstMove[pos.ply], last = pos.firstMove[pos.ply + 1];
    for (int i = first; i < last; ++i) {
        if (!makeMove(pos.moveStack[i].move)) ++legal;
        takeBack();
    }
    if (legal != 0) return 0;

    if (inCheck(pos.side))
        writeResult(pos.side == WHITE ? "\n0-1 {black mates}" : "\n1-0 {white mates}");
    else
        writeResult("\n1/2-1/2 {stalemate}");
    return 1;
}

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
