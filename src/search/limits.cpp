// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/search.h"

SearchLimits limits;
SearchOptions searchOptions;
int stopSearch;
double alloctime;

namespace {
constexpr double UNTIMED = 128000000;

bool timedByClocks() {
    if (limits.depth != -1 || limits.movetime > -1) return false;
    return !(limits.wtime < 0 || limits.btime < 0 || limits.infinite == 1);
}

double ownClock() { return pos.side == WHITE ? limits.wtime : limits.btime; }

// The mover's clock was given below zero: there is no time left, whatever the other
// clock says, and the move is due at once. A depth, a move time or "infinite" still
// rule the search.
bool ownClockRunOut() {
    if (limits.depth != -1 || limits.movetime > -1 || limits.infinite == 1) return false;
    const int side = limits.rootSide >= 0 ? limits.rootSide : pos.side;
    return side == WHITE ? limits.wtimeGiven && limits.wtime < 0 : limits.btimeGiven && limits.btime < 0;
}
}  // namespace

void resetLimits() { limits = SearchLimits{}; }

// An increment never given takes part with its value -1.
double allotTime() {
    const double own = ownClock();
    const double inc = pos.side == WHITE ? limits.winc : limits.binc;
    if (limits.depth != -1) return UNTIMED;
    if (limits.movetime > -1) return limits.movetime - 200;
    if (ownClockRunOut()) return 0;
    if (!timedByClocks()) return UNTIMED;
    if (limits.movestogo > 0) return (own + limits.movestogo * inc) / limits.movestogo - 999;
    return own / 30 + inc;
}

// A clock run down to about one increment gets a budget of more than the whole clock
// (own / 30 + increment), and a short clock with a move count the 200 ms that stand in
// for a negative budget.
double clockLimit() {
    if (ownClockRunOut()) return 0;
    return timedByClocks() ? ownClock() / 2 : UNTIMED;
}
