// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of game-end detection: checkGameEnd and insufficientMaterial.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "eval/eval.h"
#include "notation/notation.h"
#include "support/fixtures.h"

namespace {

const std::string FIFTY = "\n1/2-1/2 {fifty move rule}\n";
const std::string REPETITION = "\n1/2-1/2 {3-fold repetition}\n";
const std::string BLACK_MATES = "\n0-1 {black mates}\n";
const std::string WHITE_MATES = "\n1-0 {white mates}\n";
const std::string STALEMATE = "\n1/2-1/2 {stalemate}\n";

struct GameEndResult {
    int result;
    std::string output;
};

// Runs checkGameEnd with standard output captured, and checks that the position is
// exactly as it was before the call.
GameEndResult runCheckGameEnd() {
    const Snapshot before = snapshot();
    GameEndResult r{-1, ""};
    r.output = captureStdout([&] { r.result = checkGameEnd(); });
    EXPECT_TRUE(snapshot() == before) << "checkGameEnd changed the position";
    return r;
}

// A position set up, moves played from it, and what checkGameEnd answers there.
struct EndCase {
    const char* name;
    const char* fen;
    const char* moves;
    int result;
    std::string output;
};

void expectEnds(const std::vector<EndCase>& cases) {
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(c.fen);
        playMoves(c.moves);
        const GameEndResult r = runCheckGameEnd();
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.output, c.output);
        // The state that the lines are written from, as the web page's rules read it.
        const Snapshot before = snapshot();
        const GameEndState e = gameEndState();
        EXPECT_TRUE(snapshot() == before) << "gameEndState changed the position";
        auto has = [&](const std::string& line) { return c.output.find(line) != std::string::npos; };
        EXPECT_EQ(e.fiftyMoves, has(FIFTY));
        EXPECT_EQ(e.repetition, has(REPETITION));
        EXPECT_EQ(e.noLegalMove, c.result == 1);
        EXPECT_EQ(e.inCheck, has(BLACK_MATES) || has(WHITE_MATES));
    }
}

// ---------------------------------------------------------------------------------
// Fifty-move rule
// ---------------------------------------------------------------------------------

// The line comes past 100 half-moves and does not end play; a mate still does.
TEST(GameEndFifty, Cases) {
    expectEnds({
        {"100 is silent", "4k3/8/8/8/8/8/8/R3K3 w - - 100 1", "", 0, ""},
        {"101", "4k3/8/8/8/8/8/8/R3K3 w - - 101 1", "", 0, FIFTY},
        {"a quiet move from 100", "4k3/8/8/8/8/8/8/R3K3 w - - 100 1", "a1a2", 0, FIFTY},
        {"fifty line before the mate line", "k7/1Q6/1K6/8/8/8/8/8 b - - 120 1", "", 1, FIFTY + WHITE_MATES},
    });
}

// ---------------------------------------------------------------------------------
// Repetition
// ---------------------------------------------------------------------------------

TEST(GameEndRepetition, ThirdOccurrenceAndEveryLaterCall) {
    setUp(START_FEN);
    playMoves("g1f3 g8f6 f3g1 f6g8");  // second occurrence of the start position
    GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "");

    playMoves("g1f3 g8f6 f3g1 f6g8");  // third occurrence
    r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, REPETITION);
    r = runCheckGameEnd();  // the same position again: the line again
    EXPECT_EQ(r.output, REPETITION);

    playMoves("g1f3");  // every position of the cycle now comes for the third time
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);
    playMoves("g8f6");
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);

    playMoves("f3g1 f6g8");  // fourth occurrence of the start position
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);
}

TEST(GameEndRepetition, OtherSideToMoveIsNoRepetition) {
    setUp("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // The rook triangle a1-a3-a2-a1 hands the move to black in the same placement,
    // the black king's triangle e8-d8-d7-e8 hands it back.
    playMoves("a1a3 e8d8 a3a2 d8e8 a2a1");  // placement again, black to move
    GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.output, "");
    playMoves("e8d8 a1a2 d8d7 a2a1 d7e8");  // third time the placement, second with white to move
    r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "");
    playMoves("a1a2 e8d8 a2a1 d8e8");  // third time with white to move
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);
}

TEST(GameEndRepetition, LostCastlingRightIsNoRepetition) {
    setUp("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    playMoves("h1h2 e8d8 h2h1 d8e8");  // same placement, the right is gone
    GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.output, "");
    playMoves("h1h2 e8d8 h2h1 d8e8");  // third placement, second without the right
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, "");
    playMoves("h1h2 e8d8 h2h1 d8e8");  // third without the right
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);
}

TEST(GameEndRepetition, GameRecordRestartsAtSetUp) {
    setUp(START_FEN);
    playMoves("g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8");
    setUp(START_FEN);
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.output, "");
}

// ---------------------------------------------------------------------------------
// Mate and stalemate
// ---------------------------------------------------------------------------------

TEST(GameEndMate, Cases) {
    expectEnds({
        // The fool's mate: 1. f3 e5 2. g4 Qh4.
        {"white mated in play", START_FEN, "f2f3 e7e5 g2g4 d8h4", 1, BLACK_MATES},
        {"white mated from FEN", "rnb1kbhr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "", 1, BLACK_MATES},
        {"black mated", "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", "", 1, WHITE_MATES},
        // The rider b2 checks h5 over d3 and f4 (leaps of two files and one rank); the
        // queen g7 holds g6, g5, g4 and h6, the rook h1 holds h4.
        {"mate by a nightrider", "8/6Q1/8/7k/8/8/1N6/K6R b - - 0 1", "", 1, WHITE_MATES},
        // Check along the eighth rank; the king has d7, e7 and f7.
        {"check with an escape", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "h1h8", 0, ""},
        {"stalemate of black", "k7/8/1Q6/8/8/8/8/7K b - - 0 1", "", 1, STALEMATE},
        {"stalemate of white", "7k/8/8/8/8/8/5q2/7K w - - 0 1", "", 1, STALEMATE},
    });
}

// runCheckGameEnd checks that the call leaves the position as it was.
TEST(GameEndMate, PositionUnchangedAfterTheCallMidGame) {
    setUp(START_FEN);
    playMoves("e2e4 d7d5 e4d5 g8f6");
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(undoCount, 4);
}

// ---------------------------------------------------------------------------------
// Insufficient material
// ---------------------------------------------------------------------------------

struct MaterialCase {
    const char* fen;
    int expected;
};

TEST(GameEndInsufficient, Cases) {
    const MaterialCase cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 1},      // bare kings
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 1},    // K+B v K
        {"4k3/8/8/8/8/8/8/1NB1K3 w - - 0 1", 0},   // K+B+N v K
        {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 1},  // K+B v K+B
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0},    // K+P v K
        {"4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", 0},    // K v K+P
        {"4k3/8/8/8/8/8/8/1N2K3 w - - 0 1", 1},    // K+N v K
        {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 1},  // K+2N v K
        {"4k3/8/8/8/8/8/8/NN2K1N1 w - - 0 1", 1},  // K+3N v K
        {"4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 0},   // K+2B v K
        {"2b1kb2/8/8/8/8/8/8/4K3 w - - 0 1", 0},   // K v K+2B
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0},     // K+R v K
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 0},     // K+Q v K
        {"r3k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},     // K v K+R
        {"3qk3/8/8/8/8/8/8/4K3 w - - 0 1", 0},     // K v K+Q
        {"1n2k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 1},  // K+B v K+N
        {"1nb1k3/8/8/8/8/8/8/4K3 b - - 0 1", 0},   // K v K+B+N
        {"1n2k1n1/8/8/8/8/8/8/1N2K1N1 w - - 0 1", 1},  // K+2N v K+2N
    };
    for (const MaterialCase& c : cases) {
        setUp(c.fen);
        const Snapshot before = snapshot();
        int result = -1;
        EXPECT_EQ(captureStdout([&] { result = insufficientMaterial(); }), "") << c.fen;
        EXPECT_EQ(result, c.expected) << c.fen;
        EXPECT_TRUE(snapshot() == before) << c.fen;
    }
}

}  // namespace
