// SPDX-License-Identifier: GPL-3.0-or-later
// How a move is judged: the marks come from the winning chances lost, so that the same
// centipawns weigh much in a level position and little in a decided one.
#include <gtest/gtest.h>

#include "analyse/analyse.h"

namespace {

analyse::Score cp(int centipawns) {
    analyse::Score s;
    s.cp = centipawns;
    return s;
}

analyse::Score mate(bool white, int moves) {
    analyse::Score s;
    s.mate = true;
    s.whiteMates = white;
    s.moves = moves;
    return s;
}

TEST(AnalyseJudge, MarksFollowTheWinningChancesLost) {
    struct Case {
        const char* name;
        analyse::Score before, after;  // White's side, White moved
        analyse::Nag nag;
    };
    using analyse::Nag;
    const Case cases[] = {
        {"a level game stays level", cp(20), cp(-10), Nag::None},
        {"level to a little worse", cp(0), cp(-60), Nag::Inaccuracy},
        {"level to a pawn down", cp(0), cp(-120), Nag::Mistake},
        {"level to two pawns down", cp(0), cp(-200), Nag::Blunder},
        {"a won game two pawns less won", cp(800), cp(600), Nag::None},
        {"a lost game lost by more", cp(-700), cp(-900), Nag::None},
        {"a mate missed for a won ending", mate(true, 1), cp(900), Nag::None},
        {"a mate missed for a lost game", mate(true, 1), cp(-600), Nag::Blunder},
        {"walking into a mate", cp(0), mate(false, 3), Nag::Blunder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(analyse::judge(analyse::winChances(c.before) - analyse::winChances(c.after)), c.nag);
        // Black's move judged from Black's side gives the same mark for the mirrored scores.
        analyse::Score b = c.before, a = c.after;
        b.cp = -b.cp, a.cp = -a.cp, b.whiteMates = !b.whiteMates, a.whiteMates = !a.whiteMates;
        EXPECT_EQ(analyse::judge(analyse::winChances(a) - analyse::winChances(b)), c.nag);
    }
}

TEST(AnalyseJudge, ScoresAreWrittenAsPawnsOrMates) {
    EXPECT_EQ(analyse::scoreText(cp(35)), "0.35");
    EXPECT_EQ(analyse::scoreText(cp(-120)), "-1.20");
    EXPECT_EQ(analyse::scoreText(cp(-5)), "-0.05");
    EXPECT_EQ(analyse::scoreText(mate(true, 3)), "#3");
    EXPECT_EQ(analyse::scoreText(mate(false, 2)), "#-2");
    EXPECT_EQ(analyse::cappedCp(mate(false, 2)), -1000);
    EXPECT_EQ(analyse::cappedCp(cp(2500)), 1000);
}

}  // namespace
