// SPDX-License-Identifier: GPL-3.0-or-later
// Move generation: push order, flags and ordering scores, which the search's move
// ordering depends on; and perft, which counts the legal paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "support/fixtures.h"

namespace {

// The low 16 bits of a move code hold its two squares. This mask keeps what lies above them, so a
// plain quiet move compares equal to 0.
constexpr Move FLAG_BITS = ~0xFFFF;

// The history the tests hand to the generator, zeros but where a test sets an entry.
HistoryTable history;

// A copy of one list entry. It stays valid after the next generator call, which writes over the
// same stretch of pos.moveStack.
struct Generated {
    std::string text;
    Move flags;
    int score;
};

// The moves pushed at the current ply, optionally only those of the man on `from`.
std::vector<Generated> generated(bool capturesOnly = false, int from = 0) {
    // The generator sets firstMove[ply + 1], so the loop bounds below may only be read after this
    // call. Only the full generator takes the history table.
    capturesOnly ? generateCaptures() : generateMoves(history);
    std::vector<Generated> out;
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) {
        const MoveEntry& e = pos.moveStack[i];
        // Square 0 lies on the border, where no man stands, so 0 is free to mean "every man".
        if (from && moveFrom(e.move) != from) continue;
        out.push_back({moveToText(e.move), e.move & FLAG_BITS, e.score});
    }
    return out;
}

std::string texts(const std::vector<Generated>& moves) {
    std::string s;
    // The separator goes before each text but the first, so an empty list gives an empty string.
    for (const Generated& g : moves) s += (s.empty() ? "" : " ") + g.text;
    return s;
}

std::vector<int> scores(const std::vector<Generated>& moves) {
    std::vector<int> s;
    for (const Generated& g : moves) s.push_back(g.score);
    return s;
}

// The history table is shared by the tests of this file. It is cleared on both sides of each test
// because a leftover entry, such as the 1234 for e2e4 in HistoryAddsToQuietScores, would shift
// another test's quiet scores.
class MoveGen : public testing::Test {
protected:
    void SetUp() override { std::memset(history, 0, sizeof history); }
    void TearDown() override { std::memset(history, 0, sizeof history); }
};

using MoveGenStart = MoveGen;

// Men come out by ascending square, so the nightriders on rank 1 precede the pawns on rank 2: 8 +
// 16 = 24 moves. Within a ride the nearest square comes first, as in b1c3, b1d5, b1e7.
TEST_F(MoveGenStart, WhiteOrderFlagsAndScores) {
    setUp(START_FEN);
    const auto moves = generated();
    EXPECT_EQ(texts(moves),
              "b1c3 b1d5 b1e7 b1a3 g1h3 g1f3 g1e5 g1d7 "
              "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4");
    // With the history at zero, a quiet score is the table value of the target less that of the
    // origin: e2e4 gives 40 - 10 = 30. A capture starts from 1000000, which lifts it above the
    // quiet moves here: b1e7 gives 1000000 + 10 * 100 - 600 = 1000400.
    EXPECT_EQ(scores(moves), (std::vector<int>{16, 38, 1000400, 3, 3, 16, 38, 1000400,  //
                                               -5, -5, 0, 0, 5, 20, 5, 30, 5, 30, 5, 20, 0, 0, -5, -5}));
    for (const Generated& g : moves) {
        const bool capture = g.text == "b1e7" || g.text == "g1d7";
        // Only pawns stand on rank 2 in this position, so a text going from rank 2 to rank 4 is
        // enough to tell a double step.
        const bool doubleStep = g.text[1] == '2' && g.text[3] == '4';
        EXPECT_EQ(g.flags, capture ? MF_CAPTURE : doubleStep ? MF_DOUBLE : 0) << g.text;
    }
    EXPECT_EQ(texts(generated(true)), "b1e7 g1d7");
}

TEST_F(MoveGenStart, BlackOrderAndScores) {
    // The FEN writes Black's nightriders as n on b8 and h on g8. Both letters must give the same
    // man, as the rides from g8 show.
    setUp("rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    const auto moves = generated();
    // The order by square holds for Black as well, so here the pawns on rank 7 come before the
    // nightriders on rank 8.
    EXPECT_EQ(texts(moves),
              "a7a6 a7a5 b7b6 b7b5 c7c6 c7c5 d7d6 d7d5 e7e6 e7e5 f7f6 f7f5 g7g6 g7g5 h7h6 h7h5 "
              "b8a6 b8c6 b8d4 b8e2 g8f6 g8e4 g8d2 g8h6");
    EXPECT_EQ(scores(moves), (std::vector<int>{-5, -5, 0, 0, 5, 20, 5, 30, 5, 30, 5, 20, 0, 0, -5, -5,  //
                                               3, 16, 38, 1000400, 16, 38, 1000400, 3}));
    EXPECT_EQ(texts(generated(true)), "b8e2 g8d2");
}

TEST_F(MoveGenStart, ListStartsWhereThePlyBegins) {
    setUp(START_FEN);
    pos.ply = 2;
    // Starting away from 0 shows that the list is placed by firstMove[ply]. The 24 moves fill
    // entries 100 to 123, and 124 is stored as the end, one past the last.
    pos.firstMove[2] = 100;
    generateMoves();
    EXPECT_EQ(pos.firstMove[3], 124);
    EXPECT_EQ(moveToText(pos.moveStack[100].move), std::string("b1c3"));
    EXPECT_EQ(moveToText(pos.moveStack[123].move), std::string("h2h4"));
    // pos is shared between tests, so the ply is put back once the list has been checked.
    pos.ply = 0;
}

TEST_F(MoveGen, LoneNightriderAndKingInTheEndGame) {
    setUp("4k3/8/8/8/4N3/8/8/4K3 w - - 0 1");
    const auto moves = generated();
    EXPECT_EQ(texts(moves),
              "e1f1 e1e2 e1d2 e1f2 e1d1 "
              "e4g5 e4c5 e4a6 e4f6 e4g8 e4d6 e4c8 e4c3 e4a2 e4g3 e4d2 e4f2");
    // Three men other than pawns are left, kings included, so the end-game tables apply. The first
    // five scores are the king's, since e1 comes before e4; the other twelve are the nightrider's,
    // all negative because each step leaves a better square.
    EXPECT_EQ(scores(moves),
              (std::vector<int>{0, 10, 10, 10, 0, -28, -20, -35, -22, -38, -20, -35, -22, -38, -30, -25, -30}));
    EXPECT_EQ(texts(generated(true)), "");
}

// A ride or slide ends before a man of its own side and on a man of the other. From b1, a white
// pawn on c3 removes c3, d5 and e7, while a black one leaves b1c3 as a capture and removes only d5
// and e7.
TEST_F(MoveGen, RidesStopAtTheFirstMan) {
    struct Case {
        const char* fen;
        int from;
        const char* moves;
        const char* captures;
    };
    // The list is not yet filtered for legality: in the last case e1d2 and e1f1 are expected
    // although the rook on d1 attacks both squares.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", B1, "b1d2 b1f3 b1h4 b1c3 b1d5 b1e7 b1a3", ""},
        {"4k3/8/8/8/8/2P5/8/1N2K3 w - - 0 1", B1, "b1d2 b1f3 b1h4 b1a3", ""},
        {"4k3/8/8/8/8/2p5/8/1N2K3 w - - 0 1", B1, "b1d2 b1f3 b1h4 b1c3 b1a3", "b1c3"},
        {"4k3/8/8/3p4/8/8/8/1N2K3 w - - 0 1", B1, "b1d2 b1f3 b1h4 b1c3 b1d5 b1a3", "b1d5"},
        {"k7/8/3p1p2/8/1P1B4/2P5/8/7K w - - 0 1", D4, "d4e5 d4f6 d4c5 d4b6 d4a7 d4e3 d4f2 d4g1", "d4f6"},
        {"k7/8/3p1p2/8/1P1R4/2P5/8/7K w - - 0 1", D4, "d4d5 d4d6 d4d3 d4d2 d4d1 d4e4 d4f4 d4g4 d4h4 d4c4", "d4d6"},
        {"k7/8/3p1p2/8/1P1Q4/2P5/8/7K w - - 0 1", D4,
         "d4e5 d4f6 d4c5 d4b6 d4a7 d4e3 d4f2 d4g1 d4d5 d4d6 d4d3 d4d2 d4d1 d4e4 d4f4 d4g4 d4h4 d4c4", "d4f6 d4d6"},
        {"4k3/8/8/8/8/8/8/3rK3 w - - 0 1", E1, "e1f1 e1e2 e1d2 e1f2 e1d1", "e1d1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUp(c.fen);
        const auto all = generated(false, c.from);
        EXPECT_EQ(texts(all), c.moves);
        for (const Generated& g : all) {
            // No move text is found in an empty captures string, so such a case expects flags of 0
            // throughout.
            const bool capture = std::string(c.captures).find(g.text) != std::string::npos;
            EXPECT_EQ(g.flags, capture ? MF_CAPTURE : 0) << g.text;
        }
        EXPECT_EQ(texts(generated(true, c.from)), c.captures);
    }
}

// A capture scores 1000000 plus ten times the victim's value less the mover's own. Pawn takes
// queen gives 1000000 + 9000 - 100 = 1008900. King takes rook gives 1000000 + 5000 - 10000 =
// 995000, the king being valued at 10000.
TEST_F(MoveGen, CaptureScores) {
    const std::pair<const char*, int> cases[] = {
        {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", 1008900},    // pawn takes queen
        {"4k3/8/8/p7/8/8/8/Q3K3 w - - 0 1", 1000100},      // queen takes pawn
        {"4k3/8/8/8/8/8/8/3rK3 w - - 0 1", 995000},        // king takes rook
        {"4k3/8/8/8/8/2p5/8/1N2K3 w - - 0 1", 1000400},    // nightrider takes pawn
        {"4k3/8/8/8/8/8/8/1n2K3 b - - 0 1", 0},            // no capture
    };
    for (auto [fen, score] : cases) {
        SCOPED_TRACE(fen);
        setUp(fen);
        const auto caps = generated(true);
        // A score of 0 marks a case that expects an empty list, and must be dealt with before
        // caps[0] is read.
        if (score == 0) {
            EXPECT_TRUE(caps.empty());
            continue;
        }
        ASSERT_EQ(caps.size(), 1u);
        EXPECT_EQ(caps[0].score, score);
    }
}

TEST_F(MoveGen, HistoryAddsToQuietScores) {
    setUp(START_FEN);
    // The table is indexed by origin, then target. The entry is added to the table difference of
    // 30 found for e2e4 with an empty history.
    history[E2][E4] = 1234;
    history[B1][E7] = 50000;  // captures ignore the history table
    for (const Generated& g : generated()) {
        if (g.text == "e2e4") {
            EXPECT_EQ(g.score, 1234 + 30);
        }
        if (g.text == "b1e7") {
            EXPECT_EQ(g.score, 1000400);
        }
    }
}

// A pawn's captures come before its steps, and the single step before the double one. The double
// step needs both squares empty: a man on e4 still leaves e2e3, a man on e3 leaves nothing.
TEST_F(MoveGen, PawnSteps) {
    struct Case {
        const char* fen;
        int from;
        const char* moves;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", E2, ""},        // blocked: no double step either
        {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", E2, "e2e3"},
        {"4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", E3, "e3e4"},      // off the start rank
        {"4k3/8/8/8/8/3n1n2/4P3/4K3 w - - 0 1", E2, "e2f3 e2d3 e2e3 e2e4"},
        {"4k3/4p3/8/8/8/8/8/4K3 b - - 0 1", E7, "e7e6 e7e5"},
        {"4k3/4p3/3N1N2/8/8/8/8/4K3 b - - 0 1", E7, "e7d6 e7f6 e7e6 e7e5"},  // -13 before -11
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        setUp(c.fen);
        EXPECT_EQ(texts(generated(false, c.from)), c.moves);
    }
}

TEST_F(MoveGen, PromotionsInTheirOrderWithoutCaptureBit) {
    setUp("2r1k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    const auto moves = generated(false, B7);
    EXPECT_EQ(texts(moves), "b7c8q b7c8r b7c8b b7c8h b7b8q b7b8r b7b8b b7b8h");
    // All four values share the bit 0x200000 and add one bit for the new man, in the order queen,
    // rook, bishop, nightrider. The eight moves are four captures on c8 followed by four steps to
    // b8, hence the index modulo 4.
    const Move flags[4] = {0x600000, 0xA00000, 0x1200000, 0x2200000};
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(moves[i].flags, flags[i % 4]) << moves[i].text;
        EXPECT_EQ(moves[i].score, 1000000) << moves[i].text;
    }
    // Only the capturing promotions count as captures.
    EXPECT_EQ(texts(generated(true, B7)), "b7c8q b7c8r b7c8b b7c8h");

    // The king on e8 blocks the step, so only the four captures on d8 remain.
    setUp("3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(texts(generated(false, E7)), "e7d8q e7d8r e7d8b e7d8h");

    // For Black the capture towards the a-file, an offset of -13, again precedes the straight
    // step.
    setUp("4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1");
    EXPECT_EQ(texts(generated(false, B2)), "b2a1q b2a1r b2a1b b2a1h b2b1q b2b1r b2b1b b2b1h");
}

TEST_F(MoveGen, EnPassant) {
    setUp("4k3/8/5n2/3pP3/8/8/8/4K3 w - d6 0 1");
    const auto moves = generated(false, E5);
    EXPECT_EQ(texts(moves), "e5f6 e5d6 e5e6");
    EXPECT_EQ(moves[1].flags, MF_CAPTURE | MF_EP);
    // The capture in passing keeps its direction's place between e5f6 and the step. Its target
    // square is empty, so the victim counts as 0: 1000000 + 0 - 100 = 999900. Taking the
    // nightrider on f6 gives 1000000 + 6000 - 100 = 1005900.
    EXPECT_EQ(scores(moves), (std::vector<int>{1005900, 999900, 10}));
    EXPECT_EQ(texts(generated(true, E5)), "e5f6 e5d6");

    // A double step between two enemy pawns gives each of them its capture.
    setUp("4k3/8/8/8/3p1p2/8/4P3/4K3 w - - 0 1");
    generateMoves();
    // The move is played from the generator's own entry, so makeMove gets exactly the flags that
    // were pushed.
    for (int i = pos.firstMove[0]; i < pos.firstMove[1]; ++i)
        if (pos.moveStack[i].move == makeMoveCode(E2, E4, MF_DOUBLE)) {
            ASSERT_EQ(makeMove(pos.moveStack[i].move), 0);
        }
    // The FEN names no en-passant square, so E3 here shows that the double step was found and
    // played.
    ASSERT_EQ(pos.en_pas, E3);
    std::vector<Generated> eps;
    for (const Generated& g : generated(true))
        if (g.flags & MF_EP) eps.push_back(g);
    ASSERT_EQ(texts(eps), "d4e3 f4e3");
    for (const Generated& g : eps) {
        EXPECT_EQ(g.flags, 0x180000);
        EXPECT_EQ(g.score, 999900);
    }
}

// The king may not castle out of check, over an attacked square or onto one, and the rook must
// really stand on its corner. Unlike ordinary king steps, these attacks are tested while the list
// is being made.
TEST_F(MoveGen, CastlingConditions) {
    const std::pair<const char*, const char*> cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1 e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8 e8c8"},
        // The nightrider on d5 rides to f1 over e3, and to b1 over c3; b1 only has to be empty.
        {"r3k2r/8/8/3n4/8/8/8/R3K2R w KQkq - 0 1", "e1c1"},
        {"r3k2r/8/8/3n4/8/4P3/8/R3K2R w KQkq - 0 1", "e1g1 e1c1"},
        {"r3k2r/8/8/8/8/8/2n5/R3K2R w KQkq - 0 1", ""},            // in check along a leap
        {"r3k2r/b7/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1"},         // g1 attacked
        {"2r1k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1"},         // c1 attacked
        {"r3k2r/8/8/8/8/8/8/R3K3 w KQkq - 0 1", "e1c1"},           // the right without the rook
        {"r3k2r/8/8/8/8/8/8/R3K2B w KQkq - 0 1", "e1c1"},          // another man on h1
        {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "e1g1"},         // b1 occupied
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Q - 0 1", "e1c1"},
        {"r3k2r/8/8/8/3N4/8/8/R3K2R b KQkq - 0 1", "e8c8"},        // f8 attacked over e6
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", ""},              // the king off e1
    };
    for (auto [fen, expected] : cases) {
        SCOPED_TRACE(fen);
        setUp(fen);
        std::vector<Generated> castles;
        // Castling is picked out by its flag, since its text is just the king's own move.
        for (const Generated& g : generated())
            if (g.flags & MF_CASTLE) castles.push_back(g);
        EXPECT_EQ(texts(castles), expected);
        for (const Generated& g : castles) EXPECT_EQ(g.flags, MF_CASTLE);
        EXPECT_EQ(texts(generated(true)).find("e1g1"), std::string::npos);
    }
}

TEST_F(MoveGen, CastlingScoresLikeAQuietKingMove) {
    // The end-game tables take over once four men or fewer other than pawns are left.
    const struct {
        const char* fen;
        int majors, kingSide, queenSide;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 6, 7 + 100, 100},
        {"q3k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", 5, 7 + 100, 100},
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", 4, 7 + 5 - 10, 10 - 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setUp(c.fen);
        // The count includes the kings: four rooks and two kings make 6. The cases at 5 and 4
        // stand on either side of the switch to the end-game tables.
        ASSERT_EQ(pos.majors, c.majors);
        // Only the king-side move gets a history entry, so its score carries the 7 and the
        // queen-side one does not. In the end game that is 7 + 5 - 10 = 2 against 10 - 10 = 0.
        history[E1][G1] = 7;
        int castles = 0;
        for (const Generated& g : generated(false, E1)) {
            if (g.text == "e1g1") {
                EXPECT_EQ(g.score, c.kingSide);
                ++castles;
            }
            if (g.text == "e1c1") {
                EXPECT_EQ(g.score, c.queenSide);
                ++castles;
            }
        }
        // The score checks run only for moves that are met, so this count makes sure both
        // castlings were in the list.
        EXPECT_EQ(castles, 2);
    }
}

// The captures-only generator lists exactly the full generator's captures, in the same
// order and with the same scores.
TEST_F(MoveGen, CapturesAreTheFullListsCaptures) {
    // The seed is fixed, so a failure can be met again by running the test once more.
    Lcg rng{777};
    for (const char* fen : variedPositions()) {
        setUp(fen);
        for (int game = 0; game < 6; ++game) {
            // A failing ASSERT inside the lambda returns from the lambda only, not from the test.
            randomGame(rng, 80, [] {
                std::vector<Generated> expected;
                for (const Generated& g : generated()) {
                    // The target is read from the text, the third and fourth characters: b7c8q
                    // gives file 2, rank 7. The promotion letter behind them does not matter.
                    const int to = square(g.text[2] - 'a', g.text[3] - '1');
                    // Promotions carry no capture bit even when they take, so the target square
                    // has to be looked at. A capture in passing is the reverse case: its target is
                    // empty, but the flag is set.
                    const bool takes = pos.board[to].colour == colourOf(opponent(pos.side));
                    if ((g.flags & MF_CAPTURE) || ((g.flags & MF_PROMOTE) && takes)) expected.push_back(g);
                }
                // Expected moves have been copied out by now, so this call may overwrite the list
                // they came from.
                const auto caps = generated(true);
                ASSERT_EQ(texts(caps), texts(expected));
                ASSERT_EQ(scores(caps), scores(expected));
            });
        }
    }
}

TEST(PerftStart, DepthsOneToFour) {
    setUp(START_FEN);
    const Snapshot before = snapshot();
    // Depth 1 is the 24 moves listed in WhiteOrderFlagsAndScores. The deeper counts also depend on
    // makeMove and on taking moves back.
    const uint64_t expected[] = {24, 576, 15586, 419019};
    for (int depth = 1; depth <= 4; ++depth) EXPECT_EQ(perft(depth), expected[depth - 1]) << depth;
    // Perft plays and takes back moves on the global position, which must end up exactly as it
    // began.
    EXPECT_TRUE(snapshot() == before);
}

// Counts checked against an independent move generator, move by move at depth 1.
TEST(PerftTricky, Positions) {
    struct Case {
        const char* fen;
        int depth;
        uint64_t nodes;
    };
    // The depth 1 counts can be checked by hand. With the king on a5, three king steps and b5b6
    // make 4, as b5c6 would clear both pawns off the rook's rank. The nightrider on g5 pins the
    // bishop through f3, leaving five king steps. The check from b7 over c5 and d3 allows five
    // king steps and two blocks, 7 in all.
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 3, 13744},
        {"r3k2r/8/3n4/8/8/8/8/R3K2R w KQkq - 0 1", 3, 18200},
        {"8/8/8/KPp4r/8/8/8/6k1 w - c6 0 1", 1, 4},  // the capture in passing uncovers the king
        {"8/8/8/KPp4r/8/8/8/6k1 w - c6 0 1", 4, 5621},
        {"4k3/8/8/6n1/8/5B2/8/4K3 w - - 0 1", 1, 5},  // bishop pinned along a leap line
        {"4k3/8/8/6n1/8/5B2/8/4K3 w - - 0 1", 4, 14872},
        {"4k3/1n6/8/8/8/3P4/8/4K3 w - - 0 1", 1, 5},  // pawn pinned from two leaps away
        {"4k3/1n6/8/8/8/3P4/8/4K3 w - - 0 1", 4, 5868},
        {"4k3/1n6/8/8/8/B6R/8/4K2R w K - 0 1", 1, 7},  // check from afar: block on c5 or d3
        {"4k3/1n6/8/8/8/B6R/8/4K2R w K - 0 1", 3, 1959},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3, 12932},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 3, 2812},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2272},
    };
    for (const Case& c : cases) {
        // The depth is part of the trace because several positions appear twice with different
        // depths.
        SCOPED_TRACE(std::string(c.fen) + " depth " + std::to_string(c.depth));
        setUp(c.fen);
        const Snapshot before = snapshot();
        EXPECT_EQ(perft(c.depth), c.nodes);
        EXPECT_TRUE(snapshot() == before);
    }
}

}  // namespace
