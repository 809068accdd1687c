// SPDX-License-Identifier: GPL-3.0-or-later
// The static score's correction: an entry follows the searches' verdicts and never
// passes its bound; the material key tells material apart and nothing else.
#include <gtest/gtest.h>

#include <memory>

#include "board/board.h"
#include "strong/correction.h"
#include "support/fixtures.h"

namespace {

using strong::CORRECTION_MAX;
using strong::CorrectionTable;

TEST(StrongCorrection, FollowsTheSearchAndKeepsWithinItsBound) {
    constexpr int bonusMax = 256;
    int16_t e = 0;
    CorrectionTable::update(e, 0, 10, bonusMax);
    EXPECT_EQ(e, 0);  // a static score that was right stays uncorrected

    // The deeper the search, the larger the step; the same verdict again, further still.
    int16_t shallow = 0, deep = 0;
    CorrectionTable::update(shallow, 40, 2, bonusMax);
    CorrectionTable::update(deep, 40, 12, bonusMax);
    EXPECT_GT(shallow, 0);
    EXPECT_GT(deep, shallow);
    const int16_t once = deep;
    CorrectionTable::update(deep, 40, 12, bonusMax);
    EXPECT_GT(deep, once);

    // Huge verdicts one way, then the other: bounded, and turned round by the later ones.
    for (int i = 0; i < 200; ++i) CorrectionTable::update(e, 30000, 60, bonusMax);
    EXPECT_GT(e, CORRECTION_MAX / 2);
    EXPECT_LE(e, CORRECTION_MAX);
    for (int i = 0; i < 200; ++i) CorrectionTable::update(e, -30000, 60, bonusMax);
    EXPECT_LT(e, -CORRECTION_MAX / 2);
    EXPECT_GE(e, -CORRECTION_MAX);

    const auto table = std::make_unique<CorrectionTable>();
    table->clear();
    table->at(1, 0x1234567890ABCDEFULL) = 99;
    EXPECT_EQ(table->at(0, 0x1234567890ABCDEFULL), 0);  // the side to move keeps its own
    table->clear();
    EXPECT_EQ(table->at(1, 0x1234567890ABCDEFULL), 0);
}

TEST(StrongCorrection, MaterialKeyByMenOfEachKindAndColour) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        // the same men elsewhere, the other side to move
        {"4k3/pp6/8/3n4/8/8/PP6/R3K3 w - - 0 1", "3k4/6pp/n7/8/8/8/6PP/4K2R b - - 0 1", true},
        // a pawn fewer
        {"4k3/pp6/8/3n4/8/8/PP6/R3K3 w - - 0 1", "4k3/p7/8/3n4/8/8/PP6/R3K3 w - - 0 1", false},
        // a nightrider for a bishop
        {"4k3/pp6/8/3n4/8/8/PP6/R3K3 w - - 0 1", "4k3/pp6/8/3b4/8/8/PP6/R3K3 w - - 0 1", false},
        // the same men with the colours swapped
        {"4k3/pp6/8/3n4/8/8/PP6/R3K3 w - - 0 1", "r3k3/pp6/8/8/8/3N4/PP6/4K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        setUp(c.a);
        const uint64_t a = strong::materialKey(pos);
        setUp(c.b);
        EXPECT_EQ(strong::materialKey(pos) == a, c.same);
    }
}

}  // namespace
