// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's search: mates found at their distance, draws known without a
// search, mate scores kept relative to the node in the table, and fixed-depth searches
// that repeat exactly; the table shared by threads that store and probe at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "notation/notation.h"
#include "strong/strong.h"
#include "strong/tunables.h"
#include "support/fixtures.h"

namespace {

// Runs the strong engine to a fixed depth on the position that setUp() placed in the global board,
// and checks its table, draw rules and time budget by direct calls. Each search goes through
// strong::think, whose inputs are partly the limits and partly strong::state, so the helper resets
// the start time, budget and pondering flag that an earlier search may have left. The table and
// histories also outlive a search; tests that need a fresh start call newGame() after placing
// their position. The StrongSearch fixture supplies a 4 MB table, while the plain tests size their
// own where they use one.
strong::SearchResult searchDepth(int depth) {
    strong::Limits limits;
    limits.depth = depth;
    strong::state.start = 0;
    strong::state.budget = strong::TimeBudget{};
    strong::state.pondering = false;
    return strong::think(limits, strong::Reporter{});
}

class StrongSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes the framework skip the test body, so no search runs
        // without its table.
        ASSERT_TRUE(strong::ttResize(4));
        strong::newGame();
    }
};

TEST_F(StrongSearch, FindsMatesAtTheirDistance) {
    struct MateCase {
        const char* name;
        const char* fen;
        int movesToMate;
    };
    const MateCase cases[] = {
        {"back rank, one move", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 1},
        {"two rooks, two moves", "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", 2},
        {"mated after any move", "6k1/8/8/8/8/1r6/r7/6K1 w - - 0 1", -1},
    };
    for (const MateCase& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(c.fen);
        strong::newGame();
        // Deep enough that the pruning of late quiet moves, which depends on the
        // evaluation's ordering, cannot hide a short mate.
        const strong::SearchResult r = searchDepth(10);
        const int plies = c.movesToMate > 0 ? 2 * c.movesToMate - 1 : -2 * c.movesToMate;
        EXPECT_EQ(r.score, c.movesToMate > 0 ? strong::MATE_SCORE - plies : -strong::MATE_SCORE + plies);
    }
}

TEST_F(StrongSearch, MateInOneMove) {
    setUp("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(searchDepth(3).best, legalMove("a1a8"));
}

TEST_F(StrongSearch, FixedDepthRepeatsAfterNewGame) {
    setUp("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    strong::newGame();
    const strong::SearchResult a = searchDepth(7);
    const int64_t nodes = strong::searchedNodes();
    searchDepth(5);  // leaves the table and histories filled
    strong::newGame();
    const strong::SearchResult b = searchDepth(7);
    EXPECT_EQ(strong::searchedNodes(), nodes);
    EXPECT_EQ(a.best, b.best);
    EXPECT_EQ(a.score, b.score);
}

TEST_F(StrongSearch, NoMoveWhenMatedOrStalemated) {
    setUp("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");  // stalemate
    // With no legal move the search must still return normally, giving the move code 0.
    EXPECT_EQ(searchDepth(3).best, 0);
    EXPECT_FALSE(strong::hasLegalMove());
}

TEST(StrongTable, MateScoresRelativeToTheNode) {
    ASSERT_TRUE(strong::ttResize(1));
    strong::ttClear();
    const uint64_t key = 0x123456789ABCDEF0ULL;
    // A mate in 3 plies seen from a node at ply 5 is a mate in 8 from the root there;
    // the same entry probed at ply 9 is a mate 12 plies from that root.
    const int atPly5 = strong::MATE_SCORE - 8;
    strong::ttStore(key, 4, atPly5, 17, strong::BOUND_EXACT, 0, 5);
    strong::TTEntry e;
    ASSERT_TRUE(strong::ttProbe(key, e));
    EXPECT_EQ(e.score, strong::MATE_SCORE - 3);
    EXPECT_EQ(strong::scoreFromTT(e.score, 9), strong::MATE_SCORE - 12);
    EXPECT_EQ(strong::scoreFromTT(strong::scoreToTT(-strong::MATE_SCORE + 8, 5), 9), -strong::MATE_SCORE + 12);
    EXPECT_EQ(strong::scoreFromTT(strong::scoreToTT(150, 5), 9), 150);
    EXPECT_EQ(e.eval, 17);
}

TEST(StrongTable, KeepsTheBestMoveAndAgesOut) {
    ASSERT_TRUE(strong::ttResize(1));
    strong::ttClear();
    const uint64_t key = 0xFEDCBA9876543210ULL;
    strong::ttStore(key, 6, 40, 0, strong::BOUND_LOWER, 0x1234, 0);
    strong::ttStore(key, 7, 30, 0, strong::BOUND_UPPER, 0, 0);  // no move: the old one stays
    strong::TTEntry e;
    ASSERT_TRUE(strong::ttProbe(key, e));
    EXPECT_EQ(e.move, 0x1234);
    EXPECT_EQ(e.score, 30);
    // Four more positions of the same bucket, two searches later: the oldest goes first.
    strong::ttNewSearch();
    strong::ttNewSearch();
    for (uint64_t k = 1; k <= 4; ++k) strong::ttStore(key + (k << 40), 1, 0, 0, strong::BOUND_EXACT, 0, 0);
    EXPECT_FALSE(strong::ttProbe(key, e));
    EXPECT_TRUE(strong::ttProbe(key + (4ULL << 40), e));
    EXPECT_FALSE(strong::ttResize(0));
}

// Every thread stores entries whose contents follow from the key, into a table small
// enough that the threads keep overwriting each other's buckets; whatever a probe finds
// must then belong to its key whole. A torn entry read as a hit fails here.
TEST(StrongTable, ConcurrentWritersNeverMixEntries) {
    ASSERT_TRUE(strong::ttResize(1));
    strong::ttClear();
    // Sixteen buckets for all: the low bits of the key choose the bucket.
    auto keyOf = [](uint64_t t, uint64_t i) { return ((i * 0x9E3779B97F4A7C15ULL) ^ (t << 56)) << 4 | (i & 15); };
    auto moveOf = [](uint64_t key) { return static_cast<Move>((key >> 7) & 0x7FFFFFF); };
    auto scoreOf = [](uint64_t key) { return static_cast<int>((key >> 40) % 2000) - 1000; };
    std::atomic<int> wrong{0}, hits{0}, ready{0};
    std::vector<std::thread> threads;
    for (uint64_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < 4) std::this_thread::yield();
            for (uint64_t i = 0; i < 500000; ++i) {
                const uint64_t key = keyOf(t, i);
                strong::ttStore(key, 1 + static_cast<int>(i % 20), scoreOf(key), scoreOf(key) / 2,
                                strong::BOUND_EXACT, moveOf(key), 0);
                for (const uint64_t probe : {keyOf(t, i), keyOf((t + 1) % 4, i)}) {
                    strong::TTEntry e;
                    if (!strong::ttProbe(probe, e)) continue;
                    ++hits;
                    if (e.move != moveOf(probe) || e.score != scoreOf(probe) || e.eval != scoreOf(probe) / 2) ++wrong;
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(hits.load(), 0);
}

// Four threads find what one finds, stop with the limits and leave one thread as it was.
TEST_F(StrongSearch, FourThreadsSearchAndStop) {
    const int threads = std::min(4, strong::maxThreads());
    ASSERT_TRUE(strong::setThreads(threads));
    setUp("7k/8/8/8/8/8/R7/1R4K1 w - - 0 1");
    strong::newGame();
    // Deeper than one thread needs: a helper's shallow entries can hide the quiet mate
    // from late-move pruning for an iteration or two, and a longer mate stands till then.
    EXPECT_EQ(searchDepth(14).score, strong::MATE_SCORE - 3);
    setUp("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    strong::Limits limits;
    limits.nodes = 20000;
    strong::state.start = 0;
    strong::state.budget = strong::TimeBudget{};
    const strong::SearchResult r = strong::think(limits, strong::Reporter{});
    EXPECT_NE(r.best, 0);
    EXPECT_GE(strong::searchedNodes(), 20000);
    EXPECT_LT(strong::searchedNodes(), 20000 + threads * 5000);
    EXPECT_FALSE(strong::setThreads(0));
    EXPECT_FALSE(strong::setThreads(strong::maxThreads() + 1));
    ASSERT_TRUE(strong::setThreads(1));
}

// A search feature that a match switches off to measure it must really be off then (or
// the match measures nothing), and with it on or off the search still finds what wins:
// a mate in two and a pawn fork of two rooks, a quiet move whose gain shows only deeper.
TEST_F(StrongSearch, PruningSwitchesAreLiveAndKeepTheTactics) {
    struct Switch {
        const char* name;
        bool* flag;
    };
    const Switch switches[] = {
        {"Razoring", &strong::options.razoring},
        {"ProbCut", &strong::options.probCut},
        {"Singular", &strong::options.singular},
        {"CorrectionHistory", &strong::options.correctionHistory},
        {"CaptureHistory", &strong::options.captureHistory},
    };
    struct Tactic {
        const char* fen;
        const char* best;  // nullptr: more than one move mates
        int score;         // 0: not checked
    };
    const Tactic tactics[] = {
        {"7k/8/8/8/8/8/R7/1R4K1 w - - 0 1", nullptr, strong::MATE_SCORE - 3},
        {"4k3/8/8/2r1r3/8/3P3P/6PK/8 w - - 0 1", "d3d4", 0},
    };
    const char* middlegame = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    const auto middlegameNodes = [&] {
        setUp(middlegame);
        strong::newGame();
        searchDepth(11);
        return strong::searchedNodes();
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.name);
        const bool byDefault = *s.flag;
        EXPECT_EQ(strong::applyOption(s.name, "maybe"), strong::OptionResult::BadValue);
        ASSERT_EQ(strong::applyOption(s.name, "true"), strong::OptionResult::Done);
        EXPECT_TRUE(*s.flag);
        const int64_t on = middlegameNodes();
        ASSERT_EQ(strong::applyOption(s.name, "false"), strong::OptionResult::Done);
        EXPECT_FALSE(*s.flag);
        EXPECT_NE(middlegameNodes(), on);
        for (const bool enabled : {false, true}) {
            *s.flag = enabled;
            for (const Tactic& t : tactics) {
                SCOPED_TRACE(t.fen);
                setUp(t.fen);
                strong::newGame();
                const strong::SearchResult r = searchDepth(10);
                if (t.best) {
                    EXPECT_EQ(r.best, legalMove(t.best));
                }
                if (t.score) {
                    EXPECT_EQ(r.score, t.score);
                }
            }
        }
        *s.flag = byDefault;
    }
}

// Every make and take-back of the search (null move, ProbCut, razoring's quiescence)
// keeps the network's sums in step. A debug build checks them here against sums made
// afresh at every evaluation and stops at the first out of step, in searches deep
// enough for every pruning.
TEST_F(StrongSearch, NetworkSumsKeepStepThroughEveryPruning) {
#ifdef NDEBUG
    GTEST_SKIP() << "a debug build checks the sums";
#endif
    ASSERT_TRUE(strong::options.nnue);
    strong::options.checkNetworkSums = true;
    for (const char* fen : {START_FEN, "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        setUp(fen);
        strong::newGame();
        EXPECT_NE(searchDepth(10).best, 0);
    }
    strong::options.checkNetworkSums = false;
}

TEST(StrongDraws, RepetitionFiftyAndDeadMaterial) {
    setUp("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1");
    EXPECT_FALSE(strong::isRepetition());
    playMoves("a1a2 e8d8 a2a1 d8e8");
    EXPECT_TRUE(strong::isRepetition());
    EXPECT_EQ(strong::repetitionCount(), 1);
    playMoves("a1a2 e8d8 a2a1 d8e8");
    EXPECT_EQ(strong::repetitionCount(), 2);
    // A pawn move closes the record for repetitions.
    playMoves("e2e3 e8d8 a1a2 d8e8");
    EXPECT_FALSE(strong::isRepetition());

    // A dead position is a draw in the search as well.
    setUp("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1");
    ASSERT_TRUE(strong::ttResize(1));
    strong::newGame();
    EXPECT_EQ(searchDepth(4).score, 0);

    // Black to move is mated soon, in the position the game had once before: going back
    // into the game's past once more is no draw yet, and going round inside the search
    // is one at once.
    setUp("k7/8/1K6/8/8/7Q/8/8 b - - 0 1");
    playMoves("a8b8 h3h4 b8a8 h4h3");
    strong::newGame();
    EXPECT_LE(searchDepth(6).score, -strong::MATE_BOUND);
    setUp("k7/8/1K6/8/8/7Q/8/8 b - - 0 1");
    playMoves("a8b8 h3h4 b8a8 h4h3 a8b8 h3h4 b8a8 h4h3");
    strong::newGame();
    EXPECT_EQ(searchDepth(6).score, 0);

    // The fifty-move count reached: the search scores every move a draw.
    setUp("4k3/8/8/8/8/8/8/R3K3 w - - 99 80");
    ASSERT_TRUE(strong::ttResize(1));
    strong::newGame();
    EXPECT_EQ(searchDepth(4).score, 0);
}

// A tuner moves every value within its range: a value outside it, or two names alike,
// would be a slip in the table.
TEST(StrongTunables, EveryValueWithinItsRange) {
    std::set<std::string> names;
    for (const strong::TunableRange& t : strong::tunableRanges) {
        SCOPED_TRACE(t.name);
        EXPECT_LE(t.low, t.value);
        EXPECT_LE(t.value, t.high);
        EXPECT_TRUE(names.insert(t.name).second);
    }
    EXPECT_EQ(sizeof(strong::Tunables), sizeof(int) * names.size());
}

struct BudgetCase {
    const char* name;
    double time, inc;
    int movestogo;
    double movetime;
    int movesPlayed;
    double soft, hard;  // -1 untimed
};

TEST(StrongTime, BudgetFromTheClocks) {
    const BudgetCase cases[] = {
        {"ten seconds and a tenth", 10000, 100, -1, -1, 0, (10000 - 300) / 26.0 + 75, ((10000 - 300) / 26.0 + 75) * 4},
        {"the same at move 24", 10000, 100, -1, -1, 24, (10000 - 300) / 26.0 + 75, ((10000 - 300) / 26.0 + 75) * 4},
        {"the same at move 60", 10000, 100, -1, -1, 60, (10000 - 300) / 26.0 + 75, ((10000 - 300) / 26.0 + 75) * 4},
        {"one second and a hundredth", 1000, 10, -1, -1, 0, 700 / 26.0 + 7.5, (700 / 26.0 + 7.5) * 4},
        {"moves to go", 60000, 0, 20, -1, 30, (60000 - 300) / 20.0, (60000 - 300) / 20.0 * 4},
        {"last move of a session", 5000, 0, 1, -1, 0, (5000 - 30) * 0.7, (5000 - 30) * 0.7},
        {"a clock at zero moves at once", 0, 100, -1, -1, 0, 0, 0},
        {"almost nothing left: the least step", 100, 0, -1, -1, 0, 1 / 26.0, 1},
        // A fixed time: no iteration rule cuts it short.
        {"movetime less the overhead", -1, -1, -1, 500, 0, -1, 470},
        {"no clock", -1, -1, -1, -1, 0, -1, -1},
    };
    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        strong::Limits l;
        l.time[WHITE] = c.time;
        l.inc[WHITE] = c.inc;
        l.movestogo = c.movestogo;
        l.movetime = c.movetime;
        const strong::TimeBudget b = strong::timeBudget(l, WHITE, 30, c.movesPlayed);
        EXPECT_NEAR(b.soft, c.soft, 1e-6);
        EXPECT_NEAR(b.hard, c.hard, 1e-6);
    }
    strong::Limits infinite;
    infinite.infinite = true;
    infinite.time[WHITE] = 1000;
    EXPECT_LT(strong::timeBudget(infinite, WHITE, 30, 0).hard, 0);
}

}  // namespace
