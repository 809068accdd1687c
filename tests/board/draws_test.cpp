// SPDX-License-Identifier: GPL-3.0-or-later
// The draws the board can tell by itself: repetitions in the record and dead material.
#include <gtest/gtest.h>

#include "board/board.h"
#include "support/fixtures.h"

namespace {

TEST(Repetitions, CountAndWhereTheyStand) {
    setUp("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
    EXPECT_EQ(repetitions().count, 0);
    playMoves("a1a2 e8d8 a2a1 d8e8");
    const int firstReturn = undoCount;
    playMoves("a1a2 e8d8 a2a1 d8e8");
    // The start and the first return: one before a path that starts at the first return.
    Repetitions r = repetitions(firstReturn);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.beforePath, 1);
    EXPECT_EQ(repetitions(0).beforePath, 0);
    EXPECT_EQ(repetitions(undoCount).beforePath, 2);
    // The walk stops at the first one found from the end: the most recent.
    r = repetitions(firstReturn, 1);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.beforePath, 0);
    // Black to move with the rook on a2 stood twice before; after a pawn move nothing
    // earlier can come again.
    playMoves("a1a2");
    EXPECT_EQ(repetitions().count, 2);
    playMoves("e8d8 e2e3");
    EXPECT_EQ(repetitions().count, 0);
}

TEST(DeadMaterial, OnlyBareKingsOrOneMinorManBesideThem) {
    struct Case {
        const char* fen;
        bool dead;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/2N1K3 b - - 0 1", true},
        {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/2BBK3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", false},
        {"3qk3/8/8/8/8/8/8/4K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUp(c.fen);
        EXPECT_EQ(deadMaterial(), c.dead);
    }
}

}  // namespace
