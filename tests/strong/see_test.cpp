// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's exchange evaluation on lines a nightrider rides: riders found
// only along open lines, blocked by the first man, and uncovered behind a man that
// takes on the square.
#include <gtest/gtest.h>

#include "strong/strong.h"
#include "support/fixtures.h"

namespace {

struct SeeCase {
    const char* name;
    const char* fen;
    const char* move;
    int expected;
};

TEST(StrongSee, NightriderLines) {
    const SeeCase cases[] = {
        // The rook takes a pawn that a black nightrider guards from two leaps away (h3-f4-d5).
        {"rider guards from afar", "4k3/8/8/3p4/8/7n/8/3RK3 w - - 0 1", "d1d5", 100 - 500},
        // The same rider with its line closed by a white pawn on f4: the pawn is free.
        {"blocked rider", "4k3/8/8/3p4/5P2/7n/8/3RK3 w - - 0 1", "d1d5", 100},
        // The rider takes the rook and the bishop takes back.
        {"defended, nothing behind", "4k3/8/4b3/3r4/5N2/8/8/4K3 w - - 0 1", "f4d5", 500 - 630},
        // A second rider on the same line (h3) takes back once f4 has left it.
        {"x-ray rider behind", "4k3/8/4b3/3r4/5N2/7N/8/4K3 w - - 0 1", "f4d5", 500 - 630 + 325},
        // With the rider behind, the queen's recapture would lose her: she leaves it.
        {"x-ray keeps the queen off", "4k3/8/8/1q1r4/5N2/7N/8/4K3 w - - 0 1", "f4d5", 500},
        {"queen takes back alone", "4k3/8/8/1q1r4/5N2/8/8/4K3 w - - 0 1", "f4d5", 500 - 630},
        // A rook behind the first one on the file takes back as well.
        {"rook behind rook", "3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},
    };
    for (const SeeCase& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(c.fen);
        const Move m = legalMove(c.move);
        ASSERT_NE(m, 0);
        EXPECT_EQ(strong::see(m), c.expected);
    }
}

}  // namespace
