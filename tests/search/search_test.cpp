// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the search as the think step drives it: depth-limited calc() on small
// positions, the table probe seen from the search, the periodic time check and the bench.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/platform.h"
#include "notation/notation.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "support/fixtures.h"

namespace {

constexpr Move UNTOUCHED = makeMoveCode(A1, A1);  // no generated move looks like this

// Everything a search reads besides the position, set as "go depth N" under UCI sets it,
// without book and without looking at standard input, on an empty 16 MB table as in a
// fresh process.
void prepareSearch(int depth) {
    pollingEnabled = 0;
    searchOptions.OwnBook = 0;
    searchOptions.uciMode = 1;
    resetLimits();
    limits.depth = depth;
    limits.post = 0;
    limits.startTime = nowMs();
    limits.stopTime = limits.startTime + allotTime();
    if (thash && numelem == 666666) {
        clearHashTable();
    } else {
        releaseHashTable();
        captureStdout([] { sizeHashTable(16); });
    }
    for (MoveEntry& m : mateKiller) m = MoveEntry{0, 0};
    stopSearch = 0;
    bestMove = MoveEntry{UNTOUCHED, 0};
}

struct SearchRun {
    std::vector<int> scores;  // root score of each finished iteration
    std::string best;         // text of bestMove, "" for the move 0
    std::string output;
};

SearchRun runCalc() {
    SearchRun r;
    r.output = captureStdout([] { calc(); });
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        int depth, score;
        if (std::sscanf(line.c_str(), "info depth %d score cp %d", &depth, &score) == 2) r.scores.push_back(score);
    }
    r.best = bestMove.move == UNTOUCHED ? "untouched" : moveToText(bestMove.move);
    searchOptions.uciMode = 0;
    return r;
}

SearchRun search(const char* fen, int depth) {
    setUp(fen);
    prepareSearch(depth);
    return runCalc();
}

// ---------------------------------------------------------------------------------
// Mates, stalemate, draws
// ---------------------------------------------------------------------------------

// Rook to d8 mates: the mated side stands at ply 1.
const char* BACK_RANK = "6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1";

struct ScoreCase {
    const char* name;
    const char* fen;
    int depth;
    int score;         // of the last iteration
    const char* best;  // nullptr: not checked
};

TEST(SearchScores, MatesAndDeadRootsGetExactScores) {
    const ScoreCase cases[] = {
        // The mated reply stands in check at depth 0: only its extension finds the mate.
        {"mate in one at depth 1", BACK_RANK, 1, 9999, "d1d8"},
        // Checks all the way: found at depth 2 only because the checked nodes at plies 1
        // and 3 are extended.
        {"checking mate in two at depth 2", "8/4k3/1R6/8/8/8/8/R5K1 w - - 0 1", 2, 9997, "a1a7"},
        {"quiet mate in two at depth 3", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 3, 9997, nullptr},
        {"mated root", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 2, -10000, ""},
        {"stalemated root", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 2, 0, ""},
    };
    for (const ScoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchRun r = search(c.fen, c.depth);
        ASSERT_EQ(r.scores.size(), static_cast<size_t>(c.depth)) << r.output;
        EXPECT_EQ(r.scores.back(), c.score);
        if (c.best) {
            EXPECT_EQ(r.best, c.best);
        }
    }
}

TEST(SearchScores, EveryIterationOfAnImmediateMateScoresIt) {
    const SearchRun r = search(BACK_RANK, 3);
    EXPECT_EQ(r.scores, (std::vector<int>{9999, 9999, 9999}));
    EXPECT_NE(r.output.find("info depth 1 score cp 9999 "), std::string::npos);
    EXPECT_NE(r.output.find(" pv d1d8\n"), std::string::npos) << r.output;
}

TEST(SearchScores, RootWithoutMovesPrintsAnEmptyLine) {
    const SearchRun r = search("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 1);
    EXPECT_EQ(pvLength[0], 0);
    EXPECT_NE(r.output.find(" depth 1 pv\n"), std::string::npos) << r.output;
}

TEST(SearchDraws, FiftyMoveCounterAboveOneHundredAndOneScoresZero) {
    // Every white move is a rook or king move, so each child has the counter + 1.
    struct Case {
        int fifty, score;
    } cases[] = {{100, 9999}, {101, 0}};
    for (const Case& c : cases) {
        const std::string fen = "6k1/5ppp/8/8/8/8/8/3R2K1 w - - " + std::to_string(c.fifty) + " 1";
        SCOPED_TRACE(fen);
        const SearchRun r = search(fen.c_str(), 2);
        ASSERT_FALSE(r.scores.empty());
        EXPECT_EQ(r.scores.back(), c.score);
    }
}

const char* QUEEN_UP_BLACK = "4k3/8/8/8/8/8/8/3QK3 b - - 0 1";
const char* QUEEN_UP_WHITE = "4k3/8/8/8/8/8/8/3QK3 w - - 0 1";

TEST(SearchDraws, ReturningToAPositionOfTheGameScoresZero) {
    const SearchRun lost = search(QUEEN_UP_BLACK, 2);
    ASSERT_FALSE(lost.scores.empty());
    EXPECT_LT(lost.scores.back(), -300);

    // The same position again; e8e7 now leads back to a position of the game.
    setUp(QUEEN_UP_BLACK);
    playMoves("e8e7 d1d2 e7e8 d2d1");
    prepareSearch(2);
    const SearchRun saved = runCalc();
    ASSERT_FALSE(saved.scores.empty());
    EXPECT_EQ(saved.scores.back(), 0);
    EXPECT_EQ(saved.best, "e8e7");
}

TEST(SearchDraws, RepeatedRootIsStillSearched) {
    setUp(QUEEN_UP_WHITE);
    playMoves("d1d2 e8e7 d2d1 e7e8");
    ASSERT_EQ(pos.hashkey, undoList[0].hashkey);
    prepareSearch(2);
    const SearchRun r = runCalc();
    ASSERT_FALSE(r.scores.empty());
    EXPECT_GT(r.scores.back(), 300);
    EXPECT_NE(r.best, "");
    EXPECT_NE(r.best, "d1d2");  // that one repeats
}

TEST(SearchState, PositionAndGameRecordAreUnchangedBySearching) {
    setUp("r3k2r/ppp2ppp/2n1bn2/3qp3/8/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 9");
    playMoves("a2a4 b7b5");  // leaves an en-passant square
    const Snapshot before = snapshot();
    const uint64_t recordKey = undoList[1].hashkey;
    prepareSearch(4);
    const SearchRun r = runCalc();
    EXPECT_EQ(r.scores.size(), 4u);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(undoList[1].hashkey, recordKey);
}

TEST(SearchLimit, DepthZeroSearchesNothing) {
    const SearchRun r = search(START_FEN, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.best, "untouched");
    EXPECT_EQ(nodes + qnodes, 0);
}

// From an empty 16 MB table and without book the search repeats exactly: scores, node
// counts and principal variations of every iteration (the time field left out).
TEST(SearchProgress, StartPositionLinesToDepthFive) {
    const SearchRun r = search(START_FEN, 5);
    const std::string lines = std::regex_replace(r.output, std::regex(" time [^ ]+"), "");
    EXPECT_EQ(lines,
              "info depth 1 score cp 80 nodes 73 depth 1 pv g1e5\n"
              "info depth 2 score cp 0 nodes 551 depth 2 pv g1e5 b8d4\n"
              "info depth 3 score cp 46 nodes 3804 depth 3 pv b1c3 b8d4 g1e5\n"
              "info depth 4 score cp 14 nodes 18148 depth 4 pv b1a3 d7d6 a3c4 b8d7 g1d7 c8d7\n"
              "info depth 5 score cp 41 nodes 76079 depth 5 pv b1d5 b8d4 d5f4 d4f5 g1e5 f5d1 f4d8 d1f2 "
              "d8f7 f2h1 f7h8\n");
    EXPECT_EQ(r.best, "b1d5");
}

// ---------------------------------------------------------------------------------
// The table as the search uses it
// ---------------------------------------------------------------------------------

void plant(uint64_t key, int depth, int score, int bound, Move move) {
    const uint64_t saved = pos.hashkey;
    pos.hashkey = key;
    storeHash(depth, score, bound, 1, move);
    pos.hashkey = saved;
}

TEST(SearchProbe, ExactHitBelowTheRootIsReturnedAsStored) {
    // h3h4 is White's only legal move.
    setUp("k5r1/8/8/8/8/7P/r7/7K w - - 0 1");
    const Move push = generatedMove("h3h4");
    makeMove(push);
    const uint64_t child = pos.hashkey;
    takeBack();
    prepareSearch(1);
    plant(child, 5, 1234, BOUND_EXACT, 0);
    const SearchRun r = runCalc();
    ASSERT_EQ(r.scores.size(), 1u);
    EXPECT_EQ(r.scores[0], -1234);
    EXPECT_EQ(r.best, "h3h4");
}

TEST(SearchProbe, RootTakesOnlyTheMoveOfADeepExactHit) {
    setUp(BACK_RANK);
    const Move waiting = generatedMove("g1h1");
    prepareSearch(1);
    plant(pos.hashkey, 10, 1234, BOUND_EXACT, waiting);
    const SearchRun r = runCalc();
    ASSERT_EQ(r.scores.size(), 1u);
    EXPECT_EQ(r.scores[0], 9999);
    EXPECT_EQ(r.best, "d1d8");
}

// A lower bound within the window raises alpha before any move is searched; when no move
// beats it, the node still ends above the alpha it was called with, so its result is exact.
TEST(SearchProbe, AlphaRaisedOnlyByALowerBoundIsStoredExact) {
    setUp(BACK_RANK);
    prepareSearch(1);
    searchOptions.uciMode = 0;
    followPv = 0;
    makeMove(generatedMove("g1h1"));  // Black to move at ply 1; no reply can reach 9999
    plant(pos.hashkey, 1, 9999, BOUND_LOWER, 0);
    EXPECT_EQ(alphaBeta(-10000, 10000, 64, 1), 9999);
    const HashEntry* e = probeHash();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bound, BOUND_EXACT);
    EXPECT_EQ(e->score, 9999);
    EXPECT_EQ(e->move, 0);
    takeBack();
}

// At depth 1 only the root raises hist, by one for the first move searched and for each
// later move that raises alpha; a move that loses the queen raises it only when it goes first.
TEST(SearchProbe, ShallowHitStillOrdersItsMoveFirst) {
    const char* fen = "4k3/8/6p1/8/8/8/8/3QK3 w - - 0 1";
    setUp(fen);
    prepareSearch(1);
    runCalc();
    ASSERT_EQ(hist[D1][H5], 0) << "d1h5 is searched first even without the table";

    setUp(fen);
    const Move blunder = generatedMove("d1h5");
    prepareSearch(1);
    plant(pos.hashkey, 0, 0, BOUND_EXACT, blunder);
    runCalc();
    EXPECT_EQ(hist[D1][H5], 1);
}

// ---------------------------------------------------------------------------------
// Time check
// ---------------------------------------------------------------------------------

// The think step reports the budget of the formula but never lets a search timed by the
// clocks run past half of the mover's own clock. Roots without a move keep every search
// instant, so only the deadline is looked at.
TEST(ThinkDeadline, NoSearchPlansPastHalfTheOwnClock) {
    struct Case {
        const char* name;
        const char* fen;
        double wtime, btime, inc, movestogo, movetime;
        const char* allocated;
        double span;
    } cases[] = {
        {"clock down to one increment", "6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", 50, 1400, 50, -1, -1, "51.6667", 25},
        {"black's own clock", "3R2k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 1400, 60, 50, -1, -1, "52", 30},
        {"200 ms standing in for a negative budget", "6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", 150, 150, -1, 1, -1,
         "-850", 75},
        {"an ordinary clock keeps its budget", "6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", 60000, 60000, 1000, -1, -1,
         "3000", 3000},
        {"a fixed move time is not limited", "6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", 50, 50, 50, -1, 1000, "800",
         800},
        {"no clocks, no limit", "6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 1", -1, -1, 50, -1, -1, "1.28e+08", 128000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(c.fen);
        prepareSearch(-1);
        limits.wtime = c.wtime;
        limits.btime = c.btime;
        limits.winc = limits.binc = c.inc;
        limits.movestogo = c.movestogo;
        limits.movetime = c.movetime;
        const std::string out = captureStdout([] { think(); });
        searchOptions.uciMode = 0;
        EXPECT_EQ(out.rfind(std::string("\nallocated ") + c.allocated + "\n", 0), 0u) << out;
        EXPECT_DOUBLE_EQ(limits.stopTime - limits.startTime, c.span);
    }
}

TEST(TimeCheck, PassedStopTimeEndsTheSearchAtNode2048) {
    setUp(START_FEN);
    const Snapshot before = snapshot();
    prepareSearch(10);
    searchOptions.uciMode = 0;
    limits.stopTime = limits.startTime - 1;
    const std::string out = captureStdout([] { calc(); });
    EXPECT_EQ(out, "\ntimeup\n");
    EXPECT_EQ(nodes + qnodes, 2048);
    EXPECT_EQ(stopSearch, 1);
    // Iterations 1 and 2 take 551 nodes; the third is cut off and discarded.
    EXPECT_EQ(iterDepth, 3);
    EXPECT_STREQ(moveToText(bestMove.move), "g1e5");
    EXPECT_TRUE(snapshot() == before);
}

TEST(TimeCheck, ClockIsReadWhenBothCountersSumToAMultipleOf2048) {
    struct Case {
        int64_t nodes, qnodes;
        bool passed;
        bool stops;
    } cases[] = {
        {2047, 0, true, false}, {2047, 1, true, true}, {1024, 1024, true, true},
        {4096, 0, true, true},  {2048, 0, false, false}, {2049, 0, true, false},
    };
    pollingEnabled = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nodes << " + " << c.qnodes << (c.passed ? " passed" : " ahead"));
        nodes = c.nodes;
        qnodes = c.qnodes;
        stopSearch = 0;
        limits.stopTime = c.passed ? nowMs() - 1 : nowMs() + 1e9;
        const std::string out = captureStdout([] { checkTime(); });
        EXPECT_EQ(out, c.stops ? "\ntimeup\n" : "");
        EXPECT_EQ(stopSearch, c.stops ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------------
// Bench
// ---------------------------------------------------------------------------------

// The per-position lines and the total, without the timing lines.
std::string benchCounts(int depth) {
    std::string out = captureStdout([depth] { EXPECT_EQ(runBench(depth), 0); });
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("position", 0) == 0 || line.rfind("Nodes searched:", 0) == 0) kept += line + "\n";
    return kept;
}

TEST(Bench, NodeCountsRepeatExactly) {
    const std::string first = benchCounts(3);
    const std::string second = benchCounts(3);
    EXPECT_NE(first.find("Nodes searched: "), std::string::npos) << first;
    EXPECT_EQ(first, second);
    // The start position opens the list; its depth-3 search visits 3804 nodes, as the
    // progress lines of the same search show.
    EXPECT_EQ(first.rfind("position  1: nodes       3804 ", 0), 0u) << first;
}

}  // namespace

// The search ends in order, with a message, rather than write past its tables.
TEST(SearchCapacity, FullTablesStopTheSearchInOrder) {
    struct Case {
        const char* what;
        void (*fill)();
        const char* message;
    } cases[] = {
        {"move stack", [] { pos.firstMove[0] = MOVE_STACK_SIZE - MAX_MOVES_PER_POSITION + 1; },
         "\nmove stack full, search stopped\n"},
        {"game record", [] { undoCount = UNDO_LIST_SIZE; }, "\nassertion plyok() == 0 failed, search stopped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setUp(START_FEN);
        prepareSearch(2);
        c.fill();
        int score = 1;
        const std::string out = captureStdout([&] { score = alphaBeta(-INF, INF, 128, 1); });
        EXPECT_EQ(out, c.message);
        EXPECT_EQ(score, 0);
        EXPECT_EQ(stopSearch, 1);
        searchOptions.uciMode = 0;
        setUp(START_FEN);
    }
}
