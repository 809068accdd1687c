// Tests of game-end detection: checkGameEnd and insufficientMaterial.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    const int result = checkGameEnd();
    std::fflush(stdout);
    GameEndResult r{result, testing::internal::GetCapturedStdout()};
    EXPECT_TRUE(snapshot() == before) << "checkGameEnd changed the position";
    return r;
}

// Plays game moves given in coordinate text, as the XBoard loop does.
void play(const char* moves) {
    std::string text = moves;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string move = text.substr(at, end - at);
        at = end + 1;
        if (move.empty()) continue;
        int promoted = 0;
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        const int index = parseMove(move.c_str(), promoted);
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        ASSERT_GE(index, 0) << move;
        settleGamePly();
    }
}

// ---------------------------------------------------------------------------------
// Fifty-move rule
// ---------------------------------------------------------------------------------

TEST(GameEndFifty, HundredIsSilent) {
    setUp("4k3/8/8/8/8/8/8/R3K3 w - - 100 1");
    ASSERT_EQ(pos.fifty, 100);
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "");
}

TEST(GameEndFifty, HundredAndOneWritesTheLineAndPlayGoesOn) {
    setUp("4k3/8/8/8/8/8/8/R3K3 w - - 101 1");
    ASSERT_EQ(pos.fifty, 101);
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, FIFTY);
}

TEST(GameEndFifty, FiftyLineBeforeTheMateLine) {
    // Black to move and mated with the counter past 100: both lines, result 1.
    setUp("k7/1Q6/1K6/8/8/8/8/8 b - - 120 1");
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, FIFTY + WHITE_MATES);
}

// ---------------------------------------------------------------------------------
// Repetition
// ---------------------------------------------------------------------------------

TEST(GameEndRepetition, ThirdOccurrenceAndEveryLaterCall) {
    setUp(START_FEN);
    play("g1f3 g8f6 f3g1 f6g8");  // second occurrence of the start position
    GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "");

    play("g1f3 g8f6 f3g1 f6g8");  // third occurrence
    r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, REPETITION);
    r = runCheckGameEnd();  // the same position again: the line again
    EXPECT_EQ(r.output, REPETITION);

    play("g1f3");  // every position of the cycle now comes for the third time
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);
    play("g8f6");
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);

    play("f3g1 f6g8");  // fourth occurrence of the start position
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);
}

TEST(GameEndRepetition, OtherSideToMoveIsNoRepetition) {
    setUp("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    // The rook triangle a1-a3-a2-a1 hands the move to black in the same placement,
    // the black king's triangle e8-d8-d7-e8 hands it back.
    play("a1a3 e8d8 a3a2 d8e8 a2a1");  // placement again, black to move
    GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.output, "");
    play("e8d8 a1a2 d8d7 a2a1 d7e8");  // third time the placement, second with white to move
    r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "");
    play("a1a2 e8d8 a2a1 d8e8");  // third time with white to move
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);
}

TEST(GameEndRepetition, LostCastlingRightIsNoRepetition) {
    setUp("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    play("h1h2 e8d8 h2h1 d8e8");  // same placement, the right is gone
    GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.output, "");
    play("h1h2 e8d8 h2h1 d8e8");  // third placement, second without the right
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, "");
    play("h1h2 e8d8 h2h1 d8e8");  // third without the right
    r = runCheckGameEnd();
    EXPECT_EQ(r.output, REPETITION);
}

TEST(GameEndRepetition, GameRecordRestartsAtSetUp) {
    setUp(START_FEN);
    play("g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8");
    setUp(START_FEN);
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.output, "");
}

// ---------------------------------------------------------------------------------
// Mate and stalemate
// ---------------------------------------------------------------------------------

TEST(GameEndMate, WhiteToMoveIsMated) {
    // The fool's mate: 1. f3 e5 2. g4 Qh4.
    setUp(START_FEN);
    play("f2f3 e7e5 g2g4 d8h4");
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, BLACK_MATES);
}

TEST(GameEndMate, WhiteToMoveIsMatedFromFen) {
    setUp("rnb1kbhr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, BLACK_MATES);
}

TEST(GameEndMate, BlackToMoveIsMated) {
    setUp("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, WHITE_MATES);
}

TEST(GameEndMate, MateByANightrider) {
    // The rider b2 checks h5 over d3 and f4 (leaps of two files and one rank); the
    // queen g7 holds g6, g5, g4 and h6, the rook h1 holds h4.
    setUp("8/6Q1/8/7k/8/8/1N6/K6R b - - 0 1");
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, WHITE_MATES);
}

TEST(GameEndMate, CheckWithAnEscapeIsNoMate) {
    setUp("4k3/8/8/8/8/8/8/4K2R w - - 0 1");
    play("h1h8");  // check along the eighth rank; the king has d7, e7 and f7
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "");
}

TEST(GameEndMate, StalemateOfBlack) {
    setUp("k7/8/1Q6/8/8/8/8/7K b - - 0 1");
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, STALEMATE);
}

TEST(GameEndMate, StalemateOfWhite) {
    setUp("7k/8/8/8/8/8/5q2/7K w - - 0 1");
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.output, STALEMATE);
}

TEST(GameEndMate, PositionUnchangedAfterTheCallMidGame) {
    setUp(START_FEN);
    play("e2e4 d7d5 e4d5 g8f6");
    const Snapshot before = snapshot();
    const GameEndResult r = runCheckGameEnd();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(snapshot() == before);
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
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        const int result = insufficientMaterial();
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.fen;
        EXPECT_EQ(result, c.expected) << c.fen;
        EXPECT_TRUE(snapshot() == before) << c.fen;
    }
}

}  // namespace
