// SPDX-License-Identifier: GPL-3.0-or-later
// Time per move from the clocks: a soft limit, after which no new iteration starts, and
// a hard one, at which the search stops, both within a share of the clock that leaves
// the overhead of each move for the moves still to come. Without moves to go, the
// clock is planned for a horizon that may shorten as the game goes on (the table's
// horizon values); a fixed 26 moves stands until games show a shorter one wins.
#include <algorithm>

#include "strong/strong.h"
#include "strong/tunables.h"

namespace strong {

int movesToPlanFor(int movesPlayed) {
    const int horizon = tune.horizonMoves - std::max(0, movesPlayed - tune.horizonFrom) / tune.horizonEvery;
    return std::clamp(horizon, tune.horizonLeast, tune.horizonMoves);
}

TimeBudget timeBudget(const Limits& limits, int side, double overheadMs, int movesPlayed) {
    TimeBudget b;
    if (limits.infinite) return b;
    // A fixed time per move is used whole: no soft limit ends the search before it.
    if (limits.movetime >= 0) {
        b.hard = std::max(1.0, limits.movetime - overheadMs);
        return b;
    }
    const double clock = limits.time[side];
    if (clock < 0) return b;  // untimed: depth, nodes or mate alone
    // A clock at or past zero: the first iteration only.
    if (clock <= 0) {
        b.soft = b.hard = 0;
        return b;
    }
    const double inc = std::max(0.0, limits.inc[side]);
    const int movesLeft = limits.movestogo > 0 ? std::min(limits.movestogo, 40) : movesToPlanFor(movesPlayed);
    const double usable = std::max(1.0, clock - overheadMs * std::min(movesLeft, tune.overheadMoves));
    const double ceiling = movesLeft == 1 ? usable * (tune.lastMoveShare / 100.0)
                                          : std::min(usable * (tune.ceilingShare / 100.0),
                                                     usable / tune.ceilingDivisor + inc * (tune.ceilingIncrement / 100.0));
    b.soft = std::min(usable / movesLeft + inc * (tune.softIncrement / 100.0), ceiling);
    b.hard = std::min(b.soft * (tune.hardFactor / 100.0), ceiling);
    b.soft = std::max(0.0, b.soft);
    b.hard = std::max(1.0, b.hard);
    return b;
}

}  // namespace strong
