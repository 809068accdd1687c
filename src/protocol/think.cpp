// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdio>

#include "notation/notation.h"
#include "platform/platform.h"
#include "protocol/protocol.h"
#include "search/search.h"

namespace {

// The move to report when no iteration finished: the first legal move in generation
// order, or 0 when there is none.
Move firstLegalMove() {
    settleGamePly();
    generateMoves();
    for (int i = pos.firstMove[0]; i < pos.firstMove[1]; ++i) {
        const Move m = pos.moveStack[i].move;
        const int illegal = makeMove(m);
        takeBack();
        if (!illegal) return m;
    }
    return 0;
}

}  // namespace

void think() {
    limits.rootSide = pos.side;
    alloctime = allotTime();
    std::printf("\nallocated %g\n", alloctime);
    if (alloctime < 0) alloctime = 200;
    limits.startTime = nowMs();
    limits.stopTime = limits.startTime + std::min(alloctime, clockLimit());

    // Cleared so that a move of an earlier position can never be reported.
    bestMove = MoveEntry{0, 0};
    calc();
    limits.infinite = 0;

    Move m = bestMove.move;
    if (m == 0) m = firstLegalMove();
    if (limits.searchInterrupted == 0 && m != 0) {
        makeRoomForGameMove();
        makeMove(m);
        settleGamePly();
    }

    if (searchOptions.uciMode == 1) {
        std::printf("\nbestmove %s", m ? moveToText(m) : "0000");
    } else if (limits.searchInterrupted == 0 && m != 0) {
        std::printf("\nmove %s\n", moveToText(m));
        if (limits.movestogo != -1) {
            limits.movestogo -= 1;
            std::printf(" movestogo %g\n", limits.movestogo);
        }
    }
    limits.searchInterrupted = 0;
    std::fputs("\n", stdout);
}
