// SPDX-License-Identifier: GPL-3.0-or-later
// What the men on the board add up to: counts by kind, and whether they can force mate.
#include "board/board.h"

// Settles the heaviest men first, queens, then rooks, then minor pieces, so that each test can
// rely on those above it having returned.
#define BOARD_LOCAL static
#include "board/material.inc"
#undef BOARD_LOCAL

int materialCanWin(const MenCount& c) {
    const int WR = c.rooks[WHITE], WB = c.bishops[WHITE], WN = c.nightriders[WHITE], WQ = c.queens[WHITE];
    const int BR = c.rooks[BLACK], BB = c.bishops[BLACK], BN = c.nightriders[BLACK], BQ = c.queens[BLACK];
    const int whiteMinors = WN + WB, blackMinors = BN + BB;

    if (WQ + BQ > 0) return 1;
    if (WR + BR > 0) {
        if (WR == 1 && BR == 1) return (whiteMinors <= 1 && blackMinors <= 1) ? 0 : 1;
        if (WR == 1 && BR == 0) {
            // A lone rook is held by one or two minor pieces; against none, or three, the result
            // is 1.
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
        // Two bishops against one differ by 1 and give 0; two against none give 1.
        const int diff = WB > BB ? WB - BB : BB - WB;
        return diff < 2 ? 0 : 1;
    }
    // A bishop together with a nightrider fails both halves, so one such side is enough for 1.
    const bool whiteCannot = (WB == 0 && WN <= 2) || (WB == 1 && WN == 0);
    const bool blackCannot = (BB == 0 && BN <= 2) || (BB == 1 && BN == 0);
    return (whiteCannot && blackCannot) ? 0 : 1;
}
