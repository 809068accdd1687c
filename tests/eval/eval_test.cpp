// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the static evaluation: its terms one family at a time, the phase blend, the
// material table of pawnless positions and the colour-mirror symmetry.
//
// The hand-checked positions are small (kings and a few men) so that each isolates one
// family of terms. Two kinds of "lab" keep the arithmetic short:
//  - kings and pawns only: phase 24, p = 256, so the score is the endgame difference E;
//  - three queens a side on a4 b4 c4 / a5 b5 c5 ("the queen lab"): phase 0 (clamped when
//    more pieces are added), p = 0, so the score is the opening difference O. The queens'
//    2700 cancel; queens have no table and their mobility counts only in the endgame; with
//    no white rook, bishop or nightrider and none of black's, no shelter is computed.
// Kings on e1 and e8 cancel in both tables (12 opening, 0 endgame each).
// King-distance values in effect (lookups >> 2): opening 0 37 25 12 6 2 1 0, endgame
// 0 50 37 20 10 6 2 0. Weights: PawnStructure 96, PassedPawn 176, KingSafety 128.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "notation/notation.h"
#include "support/fixtures.h"

namespace {

// The FEN with the other side to move.
std::string otherSide(const std::string& fen) {
    std::string s = fen;
    const size_t at = s.find(' ');
    s[at + 1] = s[at + 1] == 'w' ? 'b' : 'w';
    return s;
}

int scoreOf(const std::string& fen) {
    setUpIgnoringCheck(fen.c_str());
    return evaluate();
}

class EvalTest : public testing::Test {
protected:
    void SetUp() override { setDefaultWeights(); }
    void TearDown() override { setDefaultWeights(); }

    // The score of `fen` (side to move white in every hand-checked FEN), of its
    // colour-mirrored twin, and the negation for the other side to move.
    static void expectScore(const std::string& fen, int expected) {
        SCOPED_TRACE(fen);
        EXPECT_EQ(scoreOf(fen), expected);
        const std::string mirror = fenOfPosition(true);
        EXPECT_EQ(scoreOf(mirror), expected) << "mirror " << mirror;
        EXPECT_EQ(scoreOf(otherSide(fen)), -expected);
    }

    // One position, the score worked out by hand, and the weights it is scored with.
    struct ScoreCase {
        const char* fen;
        int score;
        EvalWeights weights = {};
    };
    static void expectScores(const std::vector<ScoreCase>& cases) {
        for (const ScoreCase& c : cases) {
            evalWeights = c.weights;
            expectScore(c.fen, c.score);
        }
    }
};

using EvalTerms = EvalTest;
using EvalMirror = EvalTest;
using EvalMaterial = EvalTest;

// ---------------------------------------------------------------------------------
// Whole positions
// ---------------------------------------------------------------------------------

TEST_F(EvalTerms, StartPositionScoresZeroForEitherSide) {
    EXPECT_EQ(scoreOf(START_FEN), 0);
    EXPECT_EQ(scoreOf("rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), 0);
}

TEST_F(EvalTerms, EvaluateLeavesThePositionUnchanged) {
    setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const Snapshot before = snapshot();
    evaluate();
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(EvalTerms, CountsOfTheMen) {
    setUp(START_FEN);
    MenCount c = countMen();
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(c.pawns[s], 8);
        EXPECT_EQ(c.nightriders[s], 2);
        EXPECT_EQ(c.bishops[s], 2);
        EXPECT_EQ(c.rooks[s], 2);
        EXPECT_EQ(c.queens[s], 1);
        EXPECT_EQ(c.pieces[s], 7);
    }
    // A pawnless dead draw scores 0.
    EXPECT_EQ(scoreOf("4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1"), 0);
    c = countMen();
    EXPECT_EQ(c.nightriders[WHITE], 2);
    EXPECT_EQ(c.pieces[WHITE], 2);
    EXPECT_EQ(c.pieces[BLACK], 0);
}

// ---------------------------------------------------------------------------------
// Pawn structure (weighted by PawnStructure, 96)
// ---------------------------------------------------------------------------------

TEST_F(EvalTerms, PawnStructure) {
    expectScores({
        // Doubled pawns only.
        // White d2 e2 e3, black d7 e7, kings and pawns only: score = E.
        // No pawn is weak (each has a pawn of its colour level or behind on a neighbour
        // file) and none is passed. e2 and e3 are doubled: se -8 each, -8*96/128 = -6 each.
        // E = 3*90 - 6 - 6 - 2*90 = 78.
        {"4k3/3pp3/8/8/8/4P3/3PP3/4K3 w - - 0 1", 78},
        // Doubled isolated passed pawns.
        // White e3 e4 against a bare king.
        // Each pawn: doubled se -8, weak and r >= 2 -20, isolated and r >= 2 -20:
        // se -48 -> -36. Both are passed (no black pawns).
        //  e3: eg0 15, e4 in front -> 7; kings d(e1,e3)=2, d(e8,e3)=5: +37-6 -> 38 -> 52.
        //  e4: eg0 30, front empty; d(e1,e4)=3, d(e8,e4)=4: +20-10 -> 40 -> 55.
        // E = 180 - 72 + 52 + 55 = 215.
        {"4k3/8/8/8/4P3/4P3/8/4K3 w - - 0 1", 215},
        // Weak and isolated pawn.
        // White e4 isolated, black e7: e4 weak, r >= 2: se -20, isolated: se -20 more;
        // black has a pawn on e, so no half-open term. se -40 -> -30. Not passed.
        // Black e7: weak and isolated but r = 6 > 5: nothing. E = 90 - 30 - 90 = -30.
        {"4k3/4p3/8/8/4P3/8/8/4K3 w - - 0 1", -30},
        // Isolated pawn on second rank has no penalty.
        // White e2 (rank index 1): isolated but r < 2, and black has an e-pawn: 0.
        // Black e5 (r = 4 <= 5): weak -20, isolated -20: se -40 -> -30. Neither is passed.
        // E = 90 - (90 - 30) = 30.
        {"4k3/8/8/4p3/8/8/4P3/4K3 w - - 0 1", 30},
        // Backward pawn not isolated.
        // White d4 e3, black d7 e7. e3 is weak (2 < rear d 3 and < rear f 7), r >= 2:
        // se -20 -> -15; not isolated (a d-pawn), black has an e-pawn. Nothing else.
        // E = 180 - 15 - 180 = -15.
        {"4k3/3pp3/8/8/3P4/4P3/8/4K3 w - - 0 1", -15},
        // Half open isolated pawn in the opening.
        // Queen lab, score = O. White e2: 90 + table 8; weak, isolated, r < 2, black has no
        // e-pawn: so -20 -> -15; not passed (black d4 is ahead on the d-file) -> 83.
        // Black d4 (black reads d5: 8): 98; weak and r <= 5: so -10, isolated so -10, no
        // white d-pawn: so -20 -> -40 -> -30; not passed (white e2 on the e-file) -> 68.
        // O = 83 - 68 = 15.
        {"4k3/8/8/qqq5/QQQp4/8/4P3/4K3 w - - 0 1", 15},
        // Structure weight scales structure terms.
        // White a4 passed and unstoppable against king h1, as the unstoppable pawn
        // of the passed pawns; with
        // PawnStructure 128 and PassedPawn 128: 90 - 40 + 840 + 32 = 922.
        {"8/8/8/8/P7/8/8/4K2k w - - 0 1", 922, {.PassedPawn = 128, .PawnStructure = 128}},
    });
}

// ---------------------------------------------------------------------------------
// Passed pawns (weighted by PassedPawn, 176)
// ---------------------------------------------------------------------------------

TEST_F(EvalTerms, PassedPawns) {
    expectScores({
        // Passed pawn on the seventh.
        // White e7, kings e1 and d8 (black reads d1: endgame 0).
        // Structure: weak, r >= 2, isolated: se -40 -> -30.
        // Passed: eg0 75, e8 empty; kings d(e1,e7)=6 -> 2, d(d8,e7)=1 -> 50: eg 27.
        // Unstoppable: d(d8,e8)=1 is not greater than d(e7,e8)=1. 27*176/128 = 37.
        // E = 90 - 30 + 37 = 97.
        {"3k4/4P3/8/8/8/8/8/4K3 w - - 0 1", 97},
        // Blocked passed pawn and truncation toward zero.
        // White e5 with the black king on e6 (black king table reads e3: endgame 20).
        // Structure -30. Passed: eg0 45, e6 not empty -> 22; kings d(e1,e5)=4 -> 10,
        // d(e6,e5)=1 -> 50: eg -18; -18*176/128 = -24.75 -> -24 (toward zero).
        // E = 90 - 30 - 24 - 20 = 16.
        {"8/8/4k3/4P3/8/8/8/4K3 w - - 0 1", 16},
        // Connected passed pawns in the endgame.
        // White d5 e5: neither weak; both passed, eg0 45, front empty; the support terms
        // go to the opening only. Kings: d(e1,.)=4 -> 10, d(e8,.)=3 -> 20: eg 35 -> 48 each.
        // E = 180 + 96 = 276.
        {"4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1", 276},
        // Passed pawn support in the opening.
        // Queen lab with white d5 e5: 2*(90 + 8). Each is passed with op0 20 and one
        // neighbour beside it: + 20/4 + 45/2 = 27; kings d(e1,.)=4 -> 6, d(e8,.)=3 -> 12:
        // op = 20 + 27 - 6 = 41 -> 41*176/128 = 56 each. O = 196 + 112 = 308.
        {"4k3/8/8/qqqPP3/QQQ5/8/8/4K3 w - - 0 1", 308},
        // Passed pawn support diagonally behind.
        // Queen lab with white d4 e5. d4: 90 + 16; weak (r 3 below e5), r >= 2 so -10, not
        // isolated, no black d-pawn so -10 -> -15; passed op0 10, no support (c4 is a queen),
        // kings d(e1,d4)=3 -> 12, d(e8,d4)=4 -> 6: 16 -> 22.
        // e5: 90 + 8; passed op0 20, d4 diagonally behind on the left: + 5 + 22; kings
        // 6 - 12: 41 -> 56. O = 106 - 15 + 22 + 98 + 56 = 267.
        {"4k3/8/8/qqq1P3/QQQP4/8/8/4K3 w - - 0 1", 267},
        // Unstoppable pawn.
        // White a4 against king h1 (black reads h8: endgame -32). Structure -30.
        // Passed: eg0 30; kings d(e1,a4)=4 -> 10, d(h1,a4)=7 -> 0: eg 40. Black has no
        // pieces and d(h1,a8)=7 > d(a4,a8)=4: +800. 840*176/128 = 1155.
        // E = 90 - 30 + 1155 + 32 = 1247.
        {"8/8/8/8/P7/8/8/4K2k w - - 0 1", 1247},
        // Unstoppable pawn against king and pawns.
        // As above with a black pawn h7: black has pawns but no pieces, so a4 still gets
        // the 800: 1215. Black h7: passed, eg0 5, kings d(h1,h7)=6 and d(e1,h7)=6 cancel;
        // white has no pieces, but d(e1,h1)=3 is not above d(h7,h1)=6: 5 -> 6; 96.
        // E = 1215 - (96 - 32) = 1151.
        {"8/7p/8/8/P7/8/8/4K2k w - - 0 1", 1151},
        // Pawn at equal distance is not unstoppable.
        // As above with the black king on e8: d(e8,a8)=4 equals d(a4,a8)=4, no 800.
        // Kings d(e1,a4)=4 and d(e8,a4)=4 cancel: eg 30 -> 41. E = 90 - 30 + 41 = 101.
        {"4k3/8/8/8/P7/8/8/4K3 w - - 0 1", 101},
    });
}

// ---------------------------------------------------------------------------------
// King shelter (weighted by KingSafety, 128) and pawn storm
// ---------------------------------------------------------------------------------

// Queen lab with black rooks a8 and h8 (so black has a queen and two more pieces and
// white's shelter is computed) and the white king on g1. The black side totals
// 2700 + 12 (king e8) + rook a8 517 (496 + 8 own file open + 5 no white pawn + 8 for
// a - g <= 1) + rook h8 512 (496 + 8 + 8) = 3741.
TEST_F(EvalTerms, KingShelterAndPawnStorm) {
    expectScores({
        // Shelter of an unmoved pawn wall.
        // White f2 g2 h2 and no castling right: every file term -shelter(1) = 0, S = 0.
        // White: 2700 + king g1 28 + pawns 270 - 24 (tables) + passed pawns (op0 0, support
        // eg0/2 = 2 per neighbour, kings +37 -1): f2 38 -> 52, g2 40 -> 55, h2 38 -> 52.
        // O = 2700 + 28 + 246 + 159 - 3741 = -608.
        {"r3k2r/8/8/qqq5/QQQ5/8/5PPP/6K1 w - - 0 1", -608},
        // Shelter of an advanced pawn wall.
        // White f3 g2 h4: S = -shelter(2) - shelter(1) - shelter(3) = -10 + 0 - 20 = -30.
        // g2 is weak (r=1 below f3 and h4) and black has no g-pawn: so -10 -> -7.
        // Passed: f3 op 0 + 7 (g2 behind on the right) + 25 - 2 = 30 -> 41; g2 37 - 1 = 36
        // -> 49; h4 10 + 12 - 6 = 16 -> 22.
        // O = 2700 + 28 - 30 + 246 - 7 + 112 - 3741 = -692.
        {"r3k2r/8/8/qqq5/QQQ4P/5P2/6P1/6K1 w - - 0 1", -692},
        // S * 64 / 128 = -15
        {"r3k2r/8/8/qqq5/QQQ4P/5P2/6P1/6K1 w - - 0 1", -677, {.KingSafety = 64}},
        // Shelter with a castling right.
        // As the unmoved wall but white holds "K": S = -25, white has a g-pawn, black has
        // none on g: -10; S = -35 in place of 0: -608 - 35 = -643.
        {"r3k2r/8/8/qqq5/QQQ5/8/5PPP/6K1 w K - 0 1", -643},
        {"r3k2r/8/8/qqq5/QQQ5/8/5PPP/6K1 w Q - 0 1", -643},
        // Only black's rights: white's shelter is computed from the pawns (S = 0).
        {"r3k2r/8/8/qqq5/QQQ5/8/5PPP/6K1 w k - 0 1", -608},
        // With a castling right S does not look at the pawns in front: the advanced wall
        // also gets -35 (-692 + 30 - 35).
        {"r3k2r/8/8/qqq5/QQQ4P/5P2/6P1/6K1 w KQ - 0 1", -697},
        // No shelter without a second black piece.
        // The advanced wall with only the h8 rook: black has queens but one piece besides,
        // so no shelter: white 3049 + 30 = 3079, black 3741 - 517 = 3224. O = -145.
        {"4k2r/8/8/qqq5/QQQ4P/5P2/6P1/6K1 w - - 0 1", -145},
        // Pawn storm.
        // Kings g1 and c8 (files 6 and 2): storm. Queens moved to f4-h4 / f5-h5.
        // White: king 28, queens 2700; b5: table -8, passed op0 20, kings d(g1,b5)=5 -> 2,
        // d(c8,b5)=3 -> 12: 10 -> 13; c3: table -4, weak (r 2 below b5) so -10 and black has
        // no c-pawn so -10 -> -15, passed op0 0 + kings 6 - 2 = 4 -> 5. Pawns 171.
        // Storm against file c: storm(rear b 4)=10 + storm(rear c 2)=0 + storm(d none, 7)=0,
        // white has a c-pawn, a b-pawn, no d-pawn: +12. 22. White 2921.
        // Black: king c8 16, queens 2700, f7 g7 h7: 270 - 24, all passed (op0 0):
        // f7 2 + 12 - 1 = 13 -> 17, g7 4 + 6 - 1 = 9 -> 12, h7 2 + 2 - 1 = 3 -> 4. 279.
        // Storm against file g: storm-black(6) = -5 three times, no bonuses: -15. Black 2980.
        // O = -59.
        {"2k5/5ppp/8/1P3qqq/5QQQ/2P5/8/6K1 w - - 0 1", -59},
        // No storm when kings stand two files apart.
        // Kings e1 and g8 (files 4 and 6): no storm, so the position scores as the sum of
        // its king tables only: white 12, black g8 reads g1: 28. O = -16.
        {"6k1/8/8/qqq5/QQQ5/8/8/4K3 w - - 0 1", -16},
        // Kings e1 and h8 (3 files): storm. White against h: storm(g 7)+storm(h 7)+storm(8 7)
        // = 0, no pawns: +15 +12 +12 = 39; black against e: 0 + 15 + 12 + 12 = 39.
        // O = 12 + 39 - (24 + 39) = -12.
        {"7k/8/8/qqq5/QQQ5/8/8/4K3 w - - 0 1", -12},
        // Pawn storm bonuses for files without pawns.
        // Kings e1 and a8 (4 files apart), queens on f4-h4 / f5-h5, a black pawn d7.
        // White against file a: every rearmost rank is 7 (storm 0); no pawn on a: +15,
        // none on the sentinel file and on b: +12 +12 = 39. White 12 + 2700 + 39 = 2751.
        // Black against file e: storm-black(d 6) = -5, e and f 0; a d-pawn, none on e: +15,
        // none on f: +12: 22. Pawn d7: 90 + 8, weak isolated half-open so -20 -> -15,
        // passed op0 0 with kings d(a8,d7)=3 -> 12, d(e1,d7)=6 -> 1: 11 -> 15: 98.
        // Black 24 (a8 reads a1) + 2700 + 98 + 22 = 2844. O = -93.
        {"k7/3p4/8/5qqq/5QQQ/8/8/4K3 w - - 0 1", -93},
    });
}

// ---------------------------------------------------------------------------------
// Rooks
// ---------------------------------------------------------------------------------

TEST_F(EvalTerms, Rooks) {
    expectScores({
        // Rook on the seventh with the king on the eighth.
        // Queen lab + rook d7: 500 + 2, open file +8, no black pawn +5, d - e = -1 <= 1 +8,
        // seventh (black king on rank 8) +10. O = 533. (Phase clamped at 0: 24 - 24 - 2.)
        {"4k3/3R4/8/qqq5/QQQ5/8/8/4K3 w - - 0 1", 533},
        // Rook on the seventh with a pawn there.
        // Rook b7: 498 + 8 + 5 + 8 (b - e = -3 <= 1) + 10 (black pawn on g7) = 529.
        // Black: king e6 (reads e3: -28), g7: 90 - 8, weak isolated half-open so -20 -> -15,
        // passed: op0 0, kings d(e6,g7)=2 -> 25, d(e1,g7)=6 -> 1: 24 -> 33. 100.
        // O = 12 + 529 - (-28 + 100) = 469.
        {"8/1R4p1/4k3/qqq5/QQQ5/8/8/4K3 w - - 0 1", 469},
        // Rook on the enemy kings file.
        // Rook e3: 502 + 8 + 5 + 8 (e - e = 0) + 8 (same file) = 531.
        {"4k3/8/8/qqq5/QQQ5/4R3/8/4K3 w - - 0 1", 531},
        // Rook file difference is signed.
        // Rook h3: h - e = 3 > 1: 496 + 8 + 5 = 509.
        {"4k3/8/8/qqq5/QQQ5/7R/8/4K3 w - - 0 1", 509},
        // Rook a3: a - e = -4 <= 1 counts (with sign): 496 + 8 + 5 + 8 = 517.
        {"4k3/8/8/qqq5/QQQ5/R7/8/4K3 w - - 0 1", 517},
        // Rook on a half open file.
        // Rook e3 with a black pawn on e7: 502 + 8 + 8 + 8 = 526 (no +5).
        // Black e7: 90 + 8, weak isolated half-open so -20 -> -15, passed: op0 0, kings
        // d(e8,e7)=1 -> 37, d(e1,e7)=6 -> 1: 36 -> 49. 132. O = 526 - 132 = 394.
        {"4k3/4p3/8/qqq5/QQQ5/4R3/8/4K3 w - - 0 1", 394},
        // Trapped rook.
        // King f1, rook g1: 498 - 70 + 8 + 5 (g - e = 2: no +8) = 441; king f1 16.
        // O = 441 + 16 - 12 = 445.
        {"4k3/8/8/qqq5/QQQ5/8/8/5KR1 w - - 0 1", 445},
        // King e1, rook g1: not trapped: 498 + 13 = 511.
        {"4k3/8/8/qqq5/QQQ5/8/8/4K1R1 w - - 0 1", 511},
        // King c1, rook b1: 498 - 70 + 8 + 5 + 8 = 449; king c1 16. O = 449 + 16 - 12 = 453.
        {"4k3/8/8/qqq5/QQQ5/8/8/1RK5 w - - 0 1", 453},
    });
}

// ---------------------------------------------------------------------------------
// Nightrider outposts
// ---------------------------------------------------------------------------------

TEST_F(EvalTerms, NightriderOutposts) {
    expectScores({
        // Outpost full entry.
        // Nightrider d5: 630 + 16, outpost 15 (black has no bishop: full), mobility 7 of
        // the eight leap squares (b4 holds a queen). O = 668.
        {"4k3/8/8/qqqN4/QQQ5/8/8/4K3 w - - 0 1", 668},
        // Outpost quarter rule.
        // Black bishop h7 (light, like d5), no black pawn can attack d5, black has no
        // nightrider: the entry is quartered, 15 >> 2 = 3. Nightrider 646 + 3 + 7 = 656.
        // Bishop h7: 325 - 9 (reads h2), mobility g8 + g6..b1 = 7: 323. O = 333.
        {"4k3/7b/8/qqqN4/QQQ5/8/8/4K3 w - - 0 1", 333},
        // Bishop g7 (dark): full entry. 668 - (325 + 3 + 9) = 331.
        {"4k3/6b1/8/qqqN4/QQQ5/8/8/4K3 w - - 0 1", 331},
        // Light bishop h7 but a black pawn on e7 can still come to attack d5: full entry.
        // Nightrider 646 + 15 + 6 (e7 now taken); pawn e7 98 - 15 + 49 = 132.
        // O = 667 - 323 - 132 = 212.
        {"4k3/4p2b/8/qqqN4/QQQ5/8/8/4K3 w - - 0 1", 212},
    });
}

// ---------------------------------------------------------------------------------
// Development, centre, bishops
// ---------------------------------------------------------------------------------

TEST_F(EvalTerms, DevelopmentCentreAndBishops) {
    expectScores({
        // Undeveloped minors.
        // Nightrider b1: 630 - 39 + 3 (d2 a3 c3); bishop c1: 325 - 21 + 7 (b2 a3 d2..h6).
        // Two minors at home: -8. White has a queen and two pieces, so black's shelter is
        // computed: d, e, f without black pawns: -105. O = 594 + 311 - 8 + 105 = 1002.
        {"4k3/8/8/qqq5/QQQ5/8/8/1NB1K3 w - - 0 1", 1002},
        // Blocked centre pawn.
        // Queen lab with the c4 queen on d3 and a white pawn d2: pawn 98, half-open isolated
        // -15, passed (front taken: op0/2 = 0) with kings +36 -> 49: 132; d3 not empty: -40.
        // O = 132 - 40 = 92.
        {"4k3/8/8/qqq5/QQ6/3Q4/3P4/4K3 w - - 0 1", 92},
        // The queen on c3 instead: not blocked, 132.
        {"4k3/8/8/qqq5/QQ6/2Q5/3P4/4K3 w - - 0 1", 132},
        // The same on the e-file: 92.
        {"4k3/8/8/qqq5/QQ6/4Q3/4P3/4K3 w - - 0 1", 92},
        // Both d2 and e2 blocked: neither pawn is weak; both passed with op0 0 and fronts
        // taken, each supported by the other (+ 5/2 = 2) and kings +36: 38 -> 52 each.
        // O = 2*98 + 2*52 - 80 = 220.
        {"4k3/8/8/qqq5/Q7/3QQ3/3PP3/4K3 w - - 0 1", 220},
        // Bishop pair.
        // Bishops c1 (304 + 7) and f1 (304 + g2 h3 e2 d3 = 4): pair +50, two minors at home
        // -8, black's shelter -105. O = 311 + 308 + 50 - 8 + 105 = 766.
        {"4k3/8/8/qqq5/QQQ5/8/8/2B1KB2 w - - 0 1", 766},
        // A third bishop a2 (-9, b3 and b1: 2) removes the pair: 766 - 50 + 318 = 1034.
        {"4k3/8/8/qqq5/QQQ5/8/B7/2B1KB2 w - - 0 1", 1034},
    });
}

// ---------------------------------------------------------------------------------
// Phase
// ---------------------------------------------------------------------------------

TEST_F(EvalTerms, Phase) {
    expectScores({
        // Phase clamped at zero.
        // The start position with the a2 pawn replaced by a queen on e4: phase 24 - 8 - 8 -
        // 12 < 0, clamped to 0, so only opening scores count. The queen adds 900, the a2
        // pawn's 90 - 12 goes, the a1 rook gains the open file (+8) and a - e <= 1 (+8);
        // nothing else changes. O = 900 - 78 + 16 = 838.
        {"rnbqkbhr/pppppppp/8/8/4Q3/8/1PPPPPPP/RNBQKBNR w KQkq - 0 1", 838},
        // Phase blend.
        // King and rook a1 against king: phase 22, p = (256*22 + 12)/24 = 235.
        // Rook: opening 496 + 8 + 5 + 8 = 517; endgame 500 + 2*10 (b1 c1 d1, a2..a8) + 15
        // + 10 = 545. score = (517*21 + 545*235)/256 = 138932/256 = 542.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 542},
        // The black twin divides a negative total: -542 (toward zero, not -543).
        {"r3k3/8/8/8/8/8/8/4K3 w - - 0 1", -542},
        // Phase blend with minor pieces.
        // King, bishop and nightrider against king: phase 22, p = 235.
        // Nightrider b1: opening 630 - 39 + 3 = 594, endgame 630 - 24 = 606. Bishop c4:
        // mobility 11 (d5-g8, b5 a6, d3-f1, b3 a2): opening 325 + 6 + 11 = 342, endgame
        // 325 + 4 + 22 = 351. One minor at home: -5.
        // O = 931, E = 957: (931*21 + 957*235)/256 = 244446/256 = 954.
        {"4k3/8/8/8/2B5/8/8/1N2K3 w - - 0 1", 954},
        // Phase rounding.
        // Rook a1, pawn a4 unstoppable against king h1; phase 22, p = (5632 + 12)/24 = 235
        // (234 without the + 12 would give 1662).
        // Rook: opening 496 (own pawn on the file: no file terms), endgame 500 + 2*5 = 510.
        // a4: opening 90 - 12, so -40 -> -30, passed op 10 + 6 = 16 -> 22: 70; endgame
        // 90 - 30 + (30 + 10 + 800 -> 1155) = 1215. Kings: e1 12/0, h1 reads h8 -76/-32.
        // O = 496 + 70 + 12 + 76 = 654, E = 510 + 1215 + 32 = 1757.
        // (654*21 + 1757*235)/256 = 426629/256 = 1666.
        {"8/8/8/8/P7/8/8/R3K2k w - - 0 1", 1666},
        // Kings and pawns only count the endgame.
        // Phase 24, p = 256: the opening scores do not count. The white king on g1 has
        // opening 28 but endgame -24; the black king e8 0. The h-pawns cancel (h2 is weak and
        // isolated but on rank index 1 with a black h-pawn; h7 likewise). E = -24.
        {"4k3/7p/8/8/8/8/7P/6K1 w - - 0 1", -24},
    });
}

// ---------------------------------------------------------------------------------
// Pawnless positions and materialCanWin
// ---------------------------------------------------------------------------------

TEST_F(EvalMaterial, PawnlessScores) {
    EXPECT_EQ(scoreOf("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), 0);
    EXPECT_EQ(scoreOf("4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1"), 0);     // two nightriders
    EXPECT_EQ(scoreOf("2b1k3/8/8/8/8/8/8/2B1KB2 w - - 0 1"), 0);    // two bishops v one
    EXPECT_NE(scoreOf("2b1k3/8/8/8/8/8/B7/2B1KB2 w - - 0 1"), 0);   // three v one
    EXPECT_NE(scoreOf("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"), 0);        // rook v bare king
    EXPECT_NE(scoreOf("4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1"), 0);      // bishop and nightrider
    EXPECT_EQ(scoreOf("r2bk3/8/8/8/8/8/8/R3K3 w - - 0 1"), 0);      // R v R + minor
}

// Scores above 9000 would be taken for mates; no mass of material, at the highest
// weights either, reaches them.
TEST_F(EvalMaterial, ExtremeMaterialStopsBelowTheMateScores) {
    struct Case {
        const char* fen;
        int expected;  // at the default weights
    };
    const Case crowded[] = {
        {"QQQQkQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQ1/8/8/8/4K3 b - - 0 1", -MAX_EVAL},  // 30 queens
        {"6pk/6pp/8/8/QQQQQQQ1/QQQQQQQQ/QQQQQQQQ/4K3 w - - 0 1", MAX_EVAL},      // 23 queens
        {"7k/PPPPPP2/8/8/8/8/8/K7 w - - 0 1", 0},
    };
    for (const Case& c : crowded) {
        SCOPED_TRACE(c.fen);
        if (c.expected) {
            EXPECT_EQ(scoreOf(c.fen), c.expected);
        }
        evalWeights.KingSafety = evalWeights.PassedPawn = evalWeights.PawnStructure = 10000;
        const int score = scoreOf(c.fen);
        EXPECT_LE(score, MAX_EVAL);
        EXPECT_GE(score, -MAX_EVAL);
        setDefaultWeights();
    }
}

struct CanWinCase {
    int WN, WB, WR, WQ, BN, BB, BR, BQ;
    int expected;
};

TEST_F(EvalMaterial, MaterialCanWinTable) {
    const CanWinCase cases[] = {
        // any queen
        {0, 0, 0, 1, 0, 0, 0, 0, 1},
        {0, 0, 0, 0, 2, 0, 1, 1, 1},
        // rooks, one each: 0 when each colour has at most one minor
        {0, 0, 1, 0, 0, 0, 1, 0, 0},
        {1, 0, 1, 0, 0, 1, 1, 0, 0},
        {1, 1, 1, 0, 0, 0, 1, 0, 1},
        {0, 0, 1, 0, 2, 0, 1, 0, 1},
        // white one rook, black none
        {1, 0, 1, 0, 0, 0, 0, 0, 1},
        {0, 1, 1, 0, 0, 3, 0, 0, 1},
        {0, 0, 1, 0, 0, 0, 0, 0, 1},
        {0, 0, 1, 0, 1, 0, 0, 0, 0},
        {0, 0, 1, 0, 0, 1, 0, 0, 0},
        {0, 0, 1, 0, 1, 1, 0, 0, 0},
        {0, 0, 1, 0, 0, 2, 0, 0, 0},
        {0, 0, 1, 0, 2, 1, 0, 0, 1},
        // black one rook, white none (mirror)
        {0, 0, 0, 0, 1, 0, 1, 0, 1},
        {0, 0, 0, 0, 0, 0, 1, 0, 1},
        {1, 0, 0, 0, 0, 0, 1, 0, 0},
        {1, 1, 0, 0, 0, 0, 1, 0, 0},
        {3, 0, 0, 0, 0, 0, 1, 0, 1},
        // other rook counts
        {0, 0, 2, 0, 0, 0, 0, 0, 1},
        {0, 0, 2, 0, 0, 0, 1, 0, 1},
        {0, 0, 0, 0, 0, 0, 2, 0, 1},
        {0, 0, 2, 0, 0, 0, 2, 0, 1},
        // no rooks, no bishops
        {0, 0, 0, 0, 0, 0, 0, 0, 0},
        {2, 0, 0, 0, 2, 0, 0, 0, 0},
        {3, 0, 0, 0, 0, 0, 0, 0, 1},
        {0, 0, 0, 0, 3, 0, 0, 0, 1},
        // no rooks, bishops only
        {0, 1, 0, 0, 0, 0, 0, 0, 0},
        {0, 1, 0, 0, 0, 1, 0, 0, 0},
        {0, 2, 0, 0, 0, 1, 0, 0, 0},
        {0, 2, 0, 0, 0, 0, 0, 0, 1},
        {0, 3, 0, 0, 0, 1, 0, 0, 1},
        {0, 0, 0, 0, 0, 2, 0, 0, 1},
        // no rooks, bishops and nightriders
        {1, 1, 0, 0, 0, 0, 0, 0, 1},
        {2, 0, 0, 0, 0, 1, 0, 0, 0},
        {1, 0, 0, 0, 0, 1, 0, 0, 0},
        {3, 0, 0, 0, 0, 1, 0, 0, 1},
        {0, 1, 0, 0, 2, 0, 0, 0, 0},
        {0, 1, 0, 0, 1, 1, 0, 0, 1},
        {1, 2, 0, 0, 0, 0, 0, 0, 1},
    };
    for (const CanWinCase& c : cases) {
        MenCount m{};
        m.nightriders[WHITE] = c.WN;
        m.bishops[WHITE] = c.WB;
        m.rooks[WHITE] = c.WR;
        m.queens[WHITE] = c.WQ;
        m.nightriders[BLACK] = c.BN;
        m.bishops[BLACK] = c.BB;
        m.rooks[BLACK] = c.BR;
        m.queens[BLACK] = c.BQ;
        for (int s = 0; s < 2; ++s) m.pieces[s] = m.nightriders[s] + m.bishops[s] + m.rooks[s] + m.queens[s];
        EXPECT_EQ(materialCanWin(m), c.expected)
            << "W N" << c.WN << " B" << c.WB << " R" << c.WR << " Q" << c.WQ << " / B N" << c.BN << " B"
            << c.BB << " R" << c.BR << " Q" << c.BQ;
    }
}

TEST_F(EvalMaterial, MaterialCanWinIgnoresPawns) {
    // Bare kings by the table, but pawns on the board: the score is computed.
    setUp("4k3/ppppppp1/8/8/8/8/PPPPPPPP/4K3 w - - 0 1");
    EXPECT_GT(evaluate(), 0);
    EXPECT_EQ(materialCanWin(countMen()), 0);
}

// ---------------------------------------------------------------------------------
// Colour-mirror symmetry over random games
// ---------------------------------------------------------------------------------

// Plays random legal games from `startFen` and returns the FEN of every position met.
// On the way it checks that a position reached by moves (with holes in the piece list
// and promoted men in pawn slots) scores as its FEN set up afresh.
std::vector<std::string> randomGamePositions(const char* startFen, uint64_t rngStart, int games, int plies) {
    Lcg rng{rngStart};
    std::vector<std::string> fens;
    std::vector<int> played;
    for (int g = 0; g < games; ++g) {
        setUp(startFen);
        randomGame(rng, plies, [&] {
            fens.push_back(fenOfPosition(false));
            played.push_back(evaluate());
        });
    }
    for (size_t i = 0; i < fens.size(); ++i) EXPECT_EQ(scoreOf(fens[i]), played[i]) << fens[i];
    return fens;
}

TEST_F(EvalMirror, RandomGamesFromTheStartPosition) {
    const std::vector<std::string> fens = randomGamePositions(START_FEN, 12345, 24, 120);
    ASSERT_GT(fens.size(), 2000u);
    int nonzero = 0;
    for (const std::string& fen : fens) {
        const int score = scoreOf(fen);
        const std::string mirror = fenOfPosition(true);
        ASSERT_EQ(scoreOf(mirror), score) << fen << "\nmirror " << mirror;
        ASSERT_EQ(scoreOf(otherSide(fen)), -score) << fen;
        nonzero += score != 0;
    }
    EXPECT_GT(nonzero, 1000);
}

TEST_F(EvalMirror, RandomGamesFromMiddlegamesWithOtherWeights) {
    const char* starts[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    evalWeights.PawnStructure = 77;
    evalWeights.PassedPawn = 201;
    evalWeights.KingSafety = 50;
    uint64_t rngStart = 99;
    for (const char* start : starts) {
        const std::vector<std::string> fens = randomGamePositions(start, rngStart++, 8, 100);
        for (const std::string& fen : fens) {
            const int score = scoreOf(fen);
            const std::string mirror = fenOfPosition(true);
            ASSERT_EQ(scoreOf(mirror), score) << fen << "\nmirror " << mirror;
        }
    }
}

// ---------------------------------------------------------------------------------
// The result cache and the pawn table
// ---------------------------------------------------------------------------------

// The defaults, every other set the tests above use, and the ends of the range.
const EvalWeights weightSets[] = {
    {},
    {.KingSafety = 128, .PassedPawn = 128, .PawnStructure = 128},
    {.KingSafety = 64, .PassedPawn = 176, .PawnStructure = 96},
    {.KingSafety = 50, .PassedPawn = 201, .PawnStructure = 77},
    {.KingSafety = 0, .PassedPawn = 0, .PawnStructure = 0},
    {.KingSafety = 10000, .PassedPawn = -10000, .PawnStructure = 10000},
    {.KingSafety = -10000, .PassedPawn = 10000, .PawnStructure = -10000},
};

// The same random games are played under every weight set in turn (written straight
// into the record, as a test or a handler may), and in every position the cached
// evaluation must equal the one computed afresh, at the first call and once cached.
// Within a set the tables carry entries from one position to the next; across sets the
// same positions come back, so entries made under other weights are there to be found.
TEST_F(EvalTest, CachedEvaluationEqualsTheUncachedOne) {
    int compared = 0, mismatches = 0;
    std::string first;
    for (const EvalWeights& weights : weightSets) {
        evalWeights = weights;
        ::Lcg rng{2024};
        for (const char* start : variedPositions()) {
            setUp(start);
            for (int game = 0; game < 4; ++game) {
                randomGame(rng, 80, [&] {
                    const int fresh = evaluateUncached();
                    for (int call = 0; call < 2; ++call) {
                        ++compared;
                        if (evaluate() == fresh) continue;
                        if (mismatches++ == 0) first = fenOfPosition(false);
                    }
                });
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "first in " << first;
    EXPECT_GT(compared, 10000);
}

}  // namespace
