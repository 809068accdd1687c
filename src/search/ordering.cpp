// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/search.h"

MoveEntry killer1[MAX_PLY], killer2[MAX_PLY], killer3[MAX_PLY];
int killerScore1[MAX_PLY], killerScore2[MAX_PLY];
MoveEntry mateKiller[MAX_PLY];

namespace {
constexpr int PROMOTED_SCORE = 10000000;
constexpr int KILLER1_BONUS = 20000, KILLER2_BONUS = 19000, KILLER3_BONUS = 18000;

// A move other than the principal variation's: the table's move and the mate killer go
// first, then the three killers with falling bonuses; the first that matches decides.
inline void scoreAgainstKillers(MoveEntry& e, Move hashMove, int p) {
    const Move m = e.move;
    if (sameSquares(m, hashMove) || sameSquares(m, mateKiller[p].move)) {
        e.score = PROMOTED_SCORE;
    } else if (sameSquares(m, killer1[p].move)) {
        e.score += KILLER1_BONUS;
    } else if (sameSquares(m, killer2[p].move)) {
        e.score += KILLER2_BONUS;
    } else if (sameSquares(m, killer3[p].move)) {
        e.score += KILLER3_BONUS;
    }
}
}  // namespace

// An empty slot or hash move is the move 0, whose squares match no generated move.
void orderMoves(Move hashMove) {
    const int p = pos.ply;
    MoveEntry* first = pos.moveStack + pos.firstMove[p];
    MoveEntry* end = pos.moveStack + pos.firstMove[p + 1];
    if (followPv) {
        const Move pvMove = pv[0][p].move;
        int found = 0;
        for (MoveEntry* e = first; e != end; ++e) {
            if (sameSquares(e->move, pvMove)) {
                e->score = PROMOTED_SCORE;
                found = 1;
            } else {
                scoreAgainstKillers(*e, hashMove, p);
            }
        }
        followPv = found;
    } else {
        for (MoveEntry* e = first; e != end; ++e) scoreAgainstKillers(*e, hashMove, p);
    }
}

// Among equal scores the entry nearest the front wins.
void pickMove(int i) {
    const int end = pos.firstMove[pos.ply + 1];
    MoveEntry* stack = pos.moveStack;
    int best = i, bestScore = -1000000;
    for (int j = i; j < end; ++j) {
        if (stack[j].score > bestScore) {
            bestScore = stack[j].score;
            best = j;
        }
    }
    const MoveEntry t = stack[i];
    stack[i] = stack[best];
    stack[best] = t;
}

void updateKillers(int score, const MoveEntry& e) {
    const int p = pos.ply;
    if (score > killerScore1[p]) {
        killerScore2[p] = killerScore1[p];
        killerScore1[p] = score;
        killer3[p] = killer2[p];
        killer2[p] = killer1[p];
        killer1[p] = e;
    } else if (score > killerScore2[p]) {
        killerScore2[p] = score;
        killer3[p] = killer2[p];
        killer2[p] = e;
    } else {
        killer2[p] = e;
    }
}
