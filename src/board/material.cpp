// SPDX-License-Identifier: GPL-3.0-or-later
// What the men on the board add up to: counts by kind, and whether they can force mate.
#include "board/board.h"

MenCount countMen() {
    MenCount c{};
    for (int i = 1; i <= pos.pieceCount; ++i) {
        const int sq = pos.pieceList[i];
        if (sq == 0) continue;
        const int piece = pos.board[sq].piece;
        const int s = piece & 1;  // White's codes are odd
        switch (piece) {
            case wP: case bP: ++c.pawns[s]; break;
            case wN: case bN: ++c.nightriders[s]; ++c.pieces[s]; break;
            case wB: case bB: ++c.bishops[s]; ++c.pieces[s]; break;
            case wR: case bR: ++c.rooks[s]; ++c.pieces[s]; break;
            case wQ: case bQ: ++c.queens[s]; ++c.pieces[s]; break;
            default: break;  // kings
        }
    }
    return c;
}

int materialCanWin(const MenCount& c) {
    const int WR = c.rooks[WHITE], WB = c.bishops[WHITE], WN = c.nightriders[WHITE], WQ = c.queens[WHITE];
    const int BR = c.rooks[BLACK], BB = c.bishops[BLACK], BN = c.nightriders[BLACK], BQ = c.queens[BLACK];
    const int whiteMinors = WN + WB, blackMinors = BN + BB;

    if (WQ + BQ > 0) return 1;
    if (WR + BR > 0) {
        if (WR == 1 && BR == 1) return (whiteMinors <= 1 && blackMinors <= 1) ? 0 : 1;
        if (WR == 1 && BR == 0) {
            if (whiteMinors > 0) return 1;
            return (blackMinors == 1 || blackMinors == 2) ? 0 : 1;
        }
        if (WR == 0 && BR == 1) {
            if (blackMinors > 0) return 1;
            return (whiteMinors == 1 || whiteMinors == 2) ? 0 : 1;
        }
        return 1;
    }
    if (WB + BB == 0) return (WN <= 2 && BN <= 2) ? 0 : 1;
    if (WN + BN == 0) {
        const int diff = WB > BB ? WB - BB : BB - WB;
        return diff < 2 ? 0 : 1;
    }
    const bool whiteCannot = (WB == 0 && WN <= 2) || (WB == 1 && WN == 0);
    const bool blackCannot = (BB == 0 && BN <= 2) || (BB == 1 && BN == 0);
    return (whiteCannot && blackCannot) ? 0 : 1;
}
