// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the search limits: their reset values and the time budget.
#include <gtest/gtest.h>

#include "board/board.h"
#include "search/search.h"
#include "support/fixtures.h"

namespace {

// Expected budget where no time formula applies: with a depth limit, an infinite search, or a
// clock that is missing or, for the side not on move, below zero.
constexpr double UNTIMED = 128000000;
// Not neutral in the arithmetic: an increment left at -1 is still added, so 60000 / 30 - 1 gives
// 1999 rather than 2000.
constexpr double UNSET = -1;

struct BudgetCase {
    const char* name;
    bool whiteToMove;
    int depth;
    double wtime, btime, winc, binc, movestogo, movetime;
    int infinite;
    double budget;
};

// The rows overlap on purpose to pin the precedence: depth, then movetime, then infinite, then the
// mover's clock below zero, then a missing clock, and last the clock formulas. Without moves to go
// the budget is clock / 30 + increment, as in 30000 / 30 + 500 = 1500. With them the figures fit
// clock / movestogo + increment - 999: 30000 / 10 + 500 - 999 = 2501. A movetime loses 200, so 150
// becomes -50.
TEST(LimitsBudget, FormulasInTheirOrder) {
    const BudgetCase cases[] = {
        {"both clocks", true, -1, 60000, 60000, UNSET, UNSET, UNSET, UNSET, 0, 1999},
        {"moves to go", true, -1, 60000, 60000, UNSET, UNSET, 20, UNSET, 0, 2000},
        {"own increment", true, -1, 60000, 30000, 1000, 500, UNSET, UNSET, 0, 3000},
        {"black's clock and increment", false, -1, 60000, 30000, 1000, 500, UNSET, UNSET, 0, 1500},
        {"black with moves to go", false, -1, 60000, 30000, 1000, 500, 10, UNSET, 0, 2501},
        {"moves to go 0 counts as none", true, -1, 60000, 60000, UNSET, UNSET, 0, UNSET, 0, 1999},
        {"fractions kept", true, -1, 1000, 1000, UNSET, UNSET, UNSET, UNSET, 0, 1000.0 / 30 - 1},
        {"empty clocks go negative", true, -1, 0, 0, UNSET, UNSET, UNSET, UNSET, 0, -1},
        {"black clock missing", true, -1, 60000, UNSET, 1000, UNSET, UNSET, UNSET, 0, UNTIMED},
        {"white clock missing, black to move", false, -1, UNSET, 60000, UNSET, UNSET, UNSET, UNSET, 0, UNTIMED},
        {"no clocks", true, -1, UNSET, UNSET, UNSET, UNSET, UNSET, UNSET, 0, UNTIMED},
        {"infinite", true, -1, 60000, 60000, UNSET, UNSET, UNSET, UNSET, 1, UNTIMED},
        {"depth before clocks", true, 5, 60000, 60000, UNSET, UNSET, UNSET, UNSET, 0, UNTIMED},
        {"depth before movetime", true, 5, UNSET, UNSET, UNSET, UNSET, UNSET, 150, 0, UNTIMED},
        {"movetime, left negative", true, -1, UNSET, UNSET, UNSET, UNSET, UNSET, 150, 0, -50},
        {"movetime before clocks", true, -1, 60000, 60000, UNSET, UNSET, 20, 5000, 0, 4800},
        {"movetime before infinite", true, -1, UNSET, UNSET, UNSET, UNSET, UNSET, 5000, 1, 4800},
        {"movetime 0 is given", true, -1, UNSET, UNSET, UNSET, UNSET, UNSET, 0, 0, -200},
        // A mover's clock below zero has run out: nothing, even with an increment or the
        // other clock missing; the other side's clock below zero changes nothing.
        {"own clock below zero", true, -1, -100, 60000, 1000, 1000, UNSET, UNSET, 0, 0},
        {"own clock below zero, other missing", true, -1, -100, UNSET, UNSET, UNSET, UNSET, UNSET, 0, 0},
        {"black's clock below zero", false, -1, 60000, -5, UNSET, UNSET, 20, UNSET, 0, 0},
        {"the other clock below zero", true, -1, 60000, -100, UNSET, UNSET, UNSET, UNSET, 0, UNTIMED},
        {"depth before a clock below zero", true, 5, -100, 60000, UNSET, UNSET, UNSET, UNSET, 0, UNTIMED},
        {"movetime before a clock below zero", true, -1, -100, 60000, UNSET, UNSET, UNSET, 5000, 0, 4800},
        {"infinite before a clock below zero", true, -1, -100, 60000, UNSET, UNSET, UNSET, UNSET, 1, UNTIMED},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The side to move selects which clock and increment count, so both positions have the
        // same bare kings and differ in nothing else.
        setUp(c.whiteToMove ? "4k3/8/8/8/8/8/8/4K3 w - - 0 1" : "4k3/8/8/8/8/8/8/4K3 b - - 0 1");
        resetLimits();
        limits.depth = c.depth;
        limits.wtime = c.wtime;
        limits.btime = c.btime;
        // Presence has its own flag because a clock may really be negative: -100 counts as given.
        // A row cannot express a given clock of exactly -1, since that reads as missing here.
        limits.wtimeGiven = c.wtime != UNSET;
        limits.btimeGiven = c.btime != UNSET;
        limits.winc = c.winc;
        limits.binc = c.binc;
        limits.movestogo = c.movestogo;
        limits.movetime = c.movetime;
        limits.infinite = c.infinite;
        EXPECT_DOUBLE_EQ(allotTime(), c.budget);
        // Budget 0 occurs just in the rows where the mover's own clock has run out, and there the
        // clock limit has to be 0 as well.
        if (c.budget == 0) {
            EXPECT_DOUBLE_EQ(clockLimit(), 0);
        }
    }
}

TEST(LimitsReset, RestoresEveryFieldButLeavesTheStopFlag) {
    // Each field gets a value different from its reset value, so one that the reset skipped would
    // show up below.
    limits.depth = 7;
    limits.wtime = limits.btime = limits.winc = limits.binc = 1;
    limits.wtimeGiven = limits.btimeGiven = true;
    limits.movestogo = limits.movetime = limits.xboardTime = limits.xboardOtim = 2;
    limits.startTime = limits.stopTime = 3;
    limits.infinite = 1;
    limits.post = 0;
    limits.searchInterrupted = 1;
    stopSearch = 1;
    resetLimits();
    EXPECT_EQ(limits.depth, -1);
    for (double v : {limits.wtime, limits.btime, limits.winc, limits.binc, limits.movestogo, limits.movetime,
                     limits.xboardTime, limits.xboardOtim, limits.startTime, limits.stopTime})
        EXPECT_EQ(v, -1);
    EXPECT_FALSE(limits.wtimeGiven);
    EXPECT_FALSE(limits.btimeGiven);
    EXPECT_EQ(limits.infinite, 0);
    EXPECT_EQ(limits.post, 1);
    EXPECT_EQ(limits.searchInterrupted, 0);
    EXPECT_EQ(stopSearch, 1);
    // The flag is global and survives the reset, so it is lowered by hand for the tests that run
    // afterwards.
    stopSearch = 0;
}

}  // namespace
