// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of move ordering: the pass after generation, the lazy selection and the killer
// slots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "search/search.h"
#include "support/fixtures.h"

namespace {

// Replaces a move's base score, while killer bonuses are added to it. In the expected column it
// also marks which of the two applies.
constexpr int PROMOTED = 10000000;

// Empty ordering state: no line to follow, no killers, no history.
void clearOrderingState() {
    std::memset(hist, 0, sizeof hist);
    std::memset(pv, 0, sizeof pv);
    for (int p = 0; p < MAX_PLY; ++p) {
        killer1[p] = killer2[p] = killer3[p] = mateKiller[p] = MoveEntry{0, 0};
        // updateKillers compares scores strictly, so this start value has to lie below the scores
        // the tests pass to an empty slot, the lowest being -9000.
        killerScore1[p] = killerScore2[p] = -10000;
    }
    followPv = 0;
}

// Searches the current ply's slice of the move stack and returns an absolute index into it, or -1
// when the move is not in the list. Callers that index with the result directly rely on the move
// having been generated.
int indexOf(Move m) {
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i)
        if (sameSquares(pos.moveStack[i].move, m)) return i;
    return -1;
}

// Copies the scores in list order, counted from the start of the ply's slice. An index from
// indexOf therefore needs firstMove subtracted before it fits this vector.
std::vector<int> scores() {
    std::vector<int> s;
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) s.push_back(pos.moveStack[i].score);
    return s;
}

// Written without flags: the double step e2e4 is generated with one, and only squares count.
constexpr Move E2E4 = makeMoveCode(E2, E4);
constexpr Move A2A3 = makeMoveCode(A2, A3);
constexpr Move E7E5 = makeMoveCode(E7, E5);

// One row sets up the candidate sources for a single orderMoves call. A move of 0 leaves that
// source empty.
struct OrderCase {
    const char* name;
    int followPv;
    Move pvMove, hashMove, mateMove, k1, k2, k3;
    int killerPly;      // ply of the killer slots that are set
    Move probe;         // the one move whose score may change
    int expected;       // PROMOTED, or the bonus added to its base score
    int followPvAfter;
};

// A move is scored by one rule at most. In both killer 1 and killer 2 it gains 20000, not 39000,
// and as hash move and killer it is set to 10000000 with nothing added.
TEST(OrderingPass, ScoresByTheFirstRuleThatApplies) {
    const OrderCase cases[] = {
        {"pv move while following", 1, E2E4, 0, 0, 0, 0, 0, 0, E2E4, PROMOTED, 1},
        {"pv move absent stops following", 1, E7E5, 0, 0, 0, 0, 0, 0, E2E4, 0, 0},
        {"pv move ignored when not following", 0, E2E4, 0, 0, 0, 0, 0, 0, E2E4, 0, 0},
        {"hash move, flags ignored", 0, 0, E2E4, 0, 0, 0, 0, 0, E2E4, PROMOTED, 0},
        {"pv move before killer", 1, A2A3, 0, 0, A2A3, 0, 0, 0, A2A3, PROMOTED, 1},
        {"mate killer", 0, 0, 0, A2A3, 0, 0, 0, 0, A2A3, PROMOTED, 0},
        {"killer 1", 0, 0, 0, 0, A2A3, 0, 0, 0, A2A3, 20000, 0},
        {"killer 2", 0, 0, 0, 0, 0, A2A3, 0, 0, A2A3, 19000, 0},
        {"killer 3", 0, 0, 0, 0, 0, 0, A2A3, 0, A2A3, 18000, 0},
        {"killer 1 and 2 both", 0, 0, 0, 0, A2A3, A2A3, 0, 0, A2A3, 20000, 0},
        {"killer 2 and 3 both", 0, 0, 0, 0, 0, A2A3, A2A3, 0, A2A3, 19000, 0},
        {"hash move before killer", 0, 0, A2A3, 0, A2A3, 0, 0, 0, A2A3, PROMOTED, 0},
        {"killers of another ply", 0, 0, 0, 0, A2A3, A2A3, A2A3, 1, A2A3, 0, 0},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(START_FEN);
        clearOrderingState();
        generateMoves();
        // Taken before orderMoves, which changes the scores in place; the killer bonuses can be
        // checked only against these values.
        const std::vector<int> base = scores();
        pv[0][0] = MoveEntry{c.pvMove, 0};
        followPv = c.followPv;
        mateKiller[0] = MoveEntry{c.mateMove, 0};
        // With killerPly 1 the slots belong to the next ply while the position stands at ply 0, so
        // the move must keep its base score.
        killer1[c.killerPly] = MoveEntry{c.k1, 0};
        killer2[c.killerPly] = MoveEntry{c.k2, 0};
        killer3[c.killerPly] = MoveEntry{c.k3, 0};
        orderMoves(c.hashMove);

        const int probe = indexOf(c.probe) - pos.firstMove[0];
        // An absent probe gives a negative index; the test stops here before using it on the
        // vector.
        ASSERT_GE(probe, 0);
        std::vector<int> expected = base;
        expected[probe] = c.expected == PROMOTED ? PROMOTED : base[probe] + c.expected;
        // Comparing the whole list also catches a bonus given to a move other than the probe.
        EXPECT_EQ(scores(), expected);
        EXPECT_EQ(followPv, c.followPvAfter);
    }
}

TEST(OrderingPass, FollowsTheLineAtTheCurrentPlyWhateverItsLength) {
    setUp(START_FEN);
    clearOrderingState();
    generateMoves();
    // Moves on to ply 1, so the next generateMoves fills that ply's slice, and indexOf and
    // orderMoves then work on Black's replies.
    makeMove(pos.moveStack[indexOf(E2E4)].move);
    generateMoves();
    pv[0][1] = MoveEntry{E7E5, 0};
    // A recorded length of 0 must not matter: the entry at pv[0][1] is matched all the same, and
    // following continues.
    pvLength[0] = 0;
    followPv = 1;
    orderMoves(0);
    EXPECT_EQ(pos.moveStack[indexOf(E7E5)].score, PROMOTED);
    EXPECT_EQ(followPv, 1);
    takeBack();
}

TEST(OrderingPass, EmptyListStopsFollowing) {
    setUp("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    clearOrderingState();
    generateCaptures();
    // Two bare kings have no captures, so the slice is empty. With no move to match the line,
    // orderMoves has to lower followPv.
    ASSERT_EQ(pos.firstMove[1], pos.firstMove[0]);
    followPv = 1;
    orderMoves(0);
    EXPECT_EQ(followPv, 0);
}

TEST(OrderingPass, CaptureHashMoveGoesBeforeBetterCaptures) {
    // Qxf5 wins a rook, Qxd5 a pawn.
    setUp("7k/8/8/3p1r2/4Q3/8/8/4K3 w - - 0 1");
    clearOrderingState();
    struct Case {
        Move hash, first;
    } cases[] = {{0, makeMoveCode(E4, F5)}, {makeMoveCode(E4, D5), makeMoveCode(E4, D5)}};
    for (const Case& c : cases) {
        // Generated afresh for each case, because the previous round left its scores and its swap
        // in the list.
        generateMoves();
        orderMoves(c.hash);
        // Brings the highest score to the front of the slice. Without a hash move that is the rook
        // capture; with Qxd5 as hash move its promoted score has to outrank the rook capture.
        pickMove(pos.firstMove[0]);
        EXPECT_TRUE(sameSquares(pos.moveStack[pos.firstMove[0]].move, c.first)) << c.hash;
    }
}

// ---------------------------------------------------------------------------------
// pickMove
// ---------------------------------------------------------------------------------

struct PickCase {
    const char* name;
    std::vector<int> scores;     // of moves 1, 2, 3, ... in list order
    std::vector<Move> searched;  // the order pickMove hands them out
};

// Trace of the last row: the first pick swaps move 3, at -999999, with move 1, giving 3, 2, 1. The
// rest, at -1000000 and -2000000, are not above the floor, so the later picks leave them in place.
TEST(OrderingPick, HandsOutTheBestRemainingEarliestFirst) {
    const PickCase cases[] = {
        // The swap moves A behind B, so the tie goes to B.
        {"ties after a swap", {5, 5, 9}, {3, 2, 1}},
        {"plain descending", {9, 7, 5}, {1, 2, 3}},
        {"ties in list order", {4, 4, 4}, {1, 2, 3}},
        // Nothing above -1000000 leaves each entry where it is.
        {"nothing above the floor", {-1000000, -2000000, -1500000}, {1, 2, 3}},
        {"only one above the floor", {-2000000, -1000000, -999999}, {3, 2, 1}},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(START_FEN);
        const int n = static_cast<int>(c.scores.size());
        pos.ply = 0;
        pos.firstMove[0] = 0;
        // Marks the n handmade entries as the complete list of ply 0, in place of whatever was
        // generated before.
        pos.firstMove[1] = n;
        // The move codes are mere labels that start at 1 and record each entry's original place.
        for (int i = 0; i < n; ++i) pos.moveStack[i] = MoveEntry{i + 1, c.scores[i]};
        std::vector<Move> order;
        for (int i = 0; i < n; ++i) {
            // Slots are settled from left to right: each call may swap a later entry into slot i,
            // so the move is read after the call and i has to rise one by one.
            pickMove(i);
            order.push_back(pos.moveStack[i].move);
        }
        EXPECT_EQ(order, c.searched);
    }
}

// ---------------------------------------------------------------------------------
// updateKillers
// ---------------------------------------------------------------------------------

struct KillerCase {
    const char* name;
    int score;
    Move k1, k2, k3;  // afterwards
    int s1, s2;
};

// With stored scores 100 and 50, a score of 150 shifts both killers down, and 70 shifts killer 2
// into killer 3. A score of 50 or less still puts the new move in killer 2 but drops the old one
// and leaves killer 3 alone. After -500 the second score stays 50, so it need not be the score of
// the move now in that slot.
TEST(OrderingKillers, UpdateShiftsByStrictlyHigherScores) {
    constexpr Move OLD1 = 1, OLD2 = 2, OLD3 = 3, NEW = 4;
    const KillerCase cases[] = {
        {"above killer 1", 150, NEW, OLD1, OLD2, 150, 100},
        {"equal to killer 1", 100, OLD1, NEW, OLD2, 100, 100},
        {"between", 70, OLD1, NEW, OLD2, 100, 70},
        {"equal to killer 2", 50, OLD1, NEW, OLD3, 100, 50},
        {"below both", -500, OLD1, NEW, OLD3, 100, 50},
    };
    for (const KillerCase& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(START_FEN);
        clearOrderingState();
        // A ply in the middle leaves neighbours on both sides for checking that the update stays
        // within its own slots.
        pos.ply = 3;
        killer1[3] = MoveEntry{OLD1, 11};
        killer2[3] = MoveEntry{OLD2, 12};
        killer3[3] = MoveEntry{OLD3, 13};
        killerScore1[3] = 100;
        killerScore2[3] = 50;
        // The cutoff score decides the slot, while the entry's own score, 77, is just carried
        // along.
        updateKillers(c.score, MoveEntry{NEW, 77});
        EXPECT_EQ(killer1[3].move, c.k1);
        EXPECT_EQ(killer2[3].move, c.k2);
        EXPECT_EQ(killer3[3].move, c.k3);
        EXPECT_EQ(killerScore1[3], c.s1);
        EXPECT_EQ(killerScore2[3], c.s2);
        EXPECT_EQ(killer1[2].move, 0);  // other plies untouched
        EXPECT_EQ(killer2[4].move, 0);
        // The ply was set by hand, without a move made, so it is put back by hand too.
        pos.ply = 0;
    }
}

TEST(OrderingKillers, KeepsTheWholeEntryAndMayHoldAMoveTwice) {
    setUp(START_FEN);
    clearOrderingState();
    // Killer scores start at -10000, so the first cutoff always lands in killer 1.
    updateKillers(-9000, MoveEntry{A2A3, 4321});
    EXPECT_EQ(killer1[0].move, A2A3);
    EXPECT_EQ(killerScore1[0], -9000);
    // 20 beats -9000, so the first entry moves to killer 2 with its score 4321, although the new
    // one holds the same move. No check for duplicates takes place.
    updateKillers(20, MoveEntry{A2A3, 4322});
    EXPECT_EQ(killer1[0].move, A2A3);
    EXPECT_EQ(killer1[0].score, 4322);
    EXPECT_EQ(killer2[0].move, A2A3);
    EXPECT_EQ(killer2[0].score, 4321);
    EXPECT_EQ(killerScore2[0], -9000);
}

}  // namespace
