// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "notation/notation.h"
#include "platform/platform.h"
#include "search/search.h"

// Deepens one ply at a time from a full window, each pass leaving a best line, table entries and
// history that order the next. The position and limits must be set beforehand. An interrupted pass
// is discarded, so the best move stays that of the last finished one.
MoveEntry bestMove;
int iterDepth;

namespace {

// A depth limit beyond this is taken as this: no search gets near it, and the root
// depth in 1/64 ply must stay within int.
constexpr int DEPTH_LIMIT_CAP = 10000;

void resetSearchTables() {
    for (int p = 0; p < MAX_PLY; ++p) {
        killer1[p] = killer2[p] = killer3[p] = MoveEntry{0, 0};
        killerScore1[p] = killerScore2[p] = -10000;
        pvLength[p] = 0;
    }
    // alphaBeta writes entry p + 2 for ply p, so the root's flag is entry 2.
    for (int i = 2; i < MAX_PLY + 2; ++i) inCheckFlag[i] = 0;
    std::memset(pv, 0, sizeof pv);
    std::memset(hist, 0, sizeof hist);
}

// The killer moves stay for the next iteration, but with the scores lowered its first quiet cutoff
// takes the front slot.
void resetKillerScores() {
    for (int p = 0; p < MAX_PLY; ++p) killerScore1[p] = killerScore2[p] = -10000;
}

}  // namespace

int bookProbe() { return bookEntries.empty() ? -1 : probeBook(); }

void calc() {
    if (limits.infinite == 0 && searchOptions.OwnBook == 1) {
        settleGamePly();
        const int i = bookProbe();
        if (i != -1) {
            bestMove = pos.moveStack[i];
            return;
        }
    }

    pos.ply = 0;
    // Still 1 after a stopped search, which would unwind the new one at its first node.
    stopSearch = 0;
    resetSearchTables();
    iterDepth = 1;
    nodes = 0;
    qnodes = 0;

    const int deepest = limits.depth == -1 ? DEEPEST_ITERATION : std::min(limits.depth, DEPTH_LIMIT_CAP);
    for (; iterDepth <= deepest; ++iterDepth) {
        // Makes orderMoves put the last best line first; alphaBeta tries no null move while it is
        // set.
        followPv = 1;
        const int score = alphaBeta(-INF, INF, iterDepth * ONE_PLY, 1);
        if (stopSearch) return;
        bestMove = pv[0][0];
        printIteration(score);
        resetKillerScores();
        // From depth 6 on, start another iteration only if it is likely to finish.
        if (iterDepth >= 6) {
            const double now = nowMs();
            // Reckons the next iteration at twice the time used so far: with 9000 ms allotted,
            // 3000 used still continues, 3001 stops.
            if (now + 2 * (now - limits.startTime) > limits.stopTime) {
                stopSearch = 1;
                return;
            }
        }
    }
}

void printIteration(int score) {
    const double elapsed = nowMs() - limits.startTime;
    if (searchOptions.uciMode == 1) {
        std::printf("info depth %d score cp %d time %g nodes %lld depth %d pv", iterDepth, score, elapsed,
                    static_cast<long long>(nodes + qnodes), iterDepth);
    } else if (limits.post == 1) {
        // Time goes out in hundredths of a second here: 1234 ms prints as 123.
        std::printf("%d %d %d %lld", iterDepth, score, static_cast<int>(elapsed / 10),
                    static_cast<long long>(nodes + qnodes));
    } else {
        return;
    }
    for (int j = 0; j < pvLength[0]; ++j) std::printf(" %s", moveToText(pv[0][j].move));
    std::fputs("\n", stdout);
    if (searchOptions.uciMode != 1) std::fflush(stdout);
}
