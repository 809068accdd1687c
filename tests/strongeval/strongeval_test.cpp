// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the strong evaluation and its tuner: colour-mirror symmetry, the bound, the
// cache, the traced linear form against the score itself, the fit on a small set, and
// the parameter file's round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "strongeval/strongeval.h"
#include "support/fixtures.h"

namespace {

using namespace strongeval;

// Every weight moved off its built-in value, so that no term hides behind a zero.
Params shuffledParams() {
    Params p = defaultParams;
    Lcg rng{7};
    for (Pair& x : p) {
        x.op += rng.below(41) - 20;
        x.eg += rng.below(41) - 20;
    }
    return p;
}

std::vector<std::string> gamePositions(uint64_t start, int games, int plies) {
    Lcg rng{start};
    std::vector<std::string> fens;
    const std::vector<const char*>& starts = variedPositions();
    for (int g = 0; g < games; ++g) {
        setUp(g % 2 ? START_FEN : starts[static_cast<size_t>(g / 2) % starts.size()]);
        randomGame(rng, plies, [&] { fens.push_back(fenOfPosition(false)); });
    }
    return fens;
}

class StrongEval : public testing::Test {
protected:
    void TearDown() override { setParams(defaultParams); }
};

TEST_F(StrongEval, MirroredPositionsScoreAlikeAndTheCacheAgrees) {
    const std::vector<std::string> fens = gamePositions(2024, 24, 120);
    ASSERT_GT(fens.size(), 2000u);
    for (const Params& p : {defaultParams, shuffledParams()}) {
        setParams(p);
        int nonzero = 0;
        for (const std::string& fen : fens) {
            setUpIgnoringCheck(fen.c_str());
            const int score = evaluateUncached();
            ASSERT_EQ(evaluate(), score) << fen;
            ASSERT_EQ(evaluate(), score) << fen;  // now from the cache
            const std::string mirror = fenOfPosition(true);
            setUpIgnoringCheck(mirror.c_str());
            ASSERT_EQ(evaluate(), score) << fen << "\nmirror " << mirror;
            nonzero += score != 0;
        }
        EXPECT_GT(nonzero, 1000);
    }
}

TEST_F(StrongEval, TheTracedLinearFormIsTheScore) {
    setParams(shuffledParams());
    const std::vector<double> w = toWeights(params());
    TuneSet set;
    int traced = 0;
    for (const std::string& fen : gamePositions(77, 12, 100)) {
        setUpIgnoringCheck(fen.c_str());
        Trace t;
        const int score = evaluateTraced(t);
        ASSERT_EQ(score, evaluateUncached()) << fen;
        if (t.fixed) continue;
        ASSERT_TRUE(addSample(set, 0.5f));
        // The blend rounds toward zero once, the linear form not at all.
        const double white = sampleScore(set, set.samples.back(), w);
        ASSERT_NEAR(pos.side == WHITE ? score : -score, white, 1.0) << fen;
        ++traced;
    }
    EXPECT_GT(traced, 500);
}

TEST_F(StrongEval, ScoresStayWithinTheBound) {
    Params big = defaultParams;
    big[MATERIAL + 4] = {3000, 3000};
    setParams(big);
    for (const char* fen : {"QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K5k1 w - - 0 1", "QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/K5k1 b - - 0 1",
                            "k7/8/8/8/8/8/qqqqqqqq/Kqqqqqqq w - - 0 1"}) {
        setUpIgnoringCheck(fen);
        const int score = evaluate();
        EXPECT_LE(score, MAX_EVAL) << fen;
        EXPECT_GE(score, -MAX_EVAL) << fen;
        EXPECT_EQ(score < 0 ? -score : score, MAX_EVAL) << fen;
    }
    // A dead draw is 0 whatever the weights.
    setUp("8/8/3k4/8/8/2B5/4K3/8 w - - 0 1");
    EXPECT_EQ(evaluate(), 0);
}

// White ahead in material wins, behind loses, level draws: a fit started from zero
// material must find the material and lower the error, on training and held-out sets.
TEST_F(StrongEval, TheFitLowersTheError) {
    const char* lines[] = {
        "4k3/pppp4/8/8/8/8/PPPP4/RN2K3 w - - 0 1;1-0",  "4k3/pppp4/8/8/8/8/PPPP4/R3K3 b - - 0 1;1-0",
        "rn2k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1;0-1",  "r3k3/pppp4/8/8/8/8/PPPP4/4K3 b - - 0 1;0-1",
        "4k3/ppp5/8/8/8/8/PPPP4/4K3 w - - 0 1;1-0",     "4k3/pppp4/8/8/8/8/PPP5/4K3 w - - 0 1;0-1",
        "r3k3/pppp4/8/8/8/8/PPPP4/R3K3 w - - 0 1;1/2-1/2", "4k3/pppp4/8/8/8/8/PPPP4/4K3 b - - 0 1;1/2-1/2",
        "1b2k3/pppp4/8/8/8/8/PPPP4/Q3K3 w - - 0 1;1-0", "q3k3/pppp4/8/8/8/8/PPPP4/1B2K3 w - - 0 1;0-1",
    };
    const std::string path = testing::TempDir() + "strongeval_fit.txt";
    {
        std::ofstream out(path);
        for (int copy = 0; copy < 200; ++copy)
            for (const char* l : lines) out << l << "\n";
    }
    Params start{};
    setParams(start);
    TuneSet train, held;
    EXPECT_EQ(loadSamples(path, 2, train, held), 2000);
    EXPECT_EQ(train.samples.size(), 1000u);
    EXPECT_EQ(held.samples.size(), 1000u);
    std::vector<double> w = toWeights(start);
    w[2 * (MATERIAL + 0)] = w[2 * (MATERIAL + 0) + 1] = 100;  // a scale for K
    const double trainBefore = meanError(train, w, 1.0, 2), heldBefore = meanError(held, w, 1.0, 2);
    descend(train, w, w, 1.0, 300, 5.0, 0.0, 2);
    EXPECT_LT(meanError(train, w, 1.0, 2), trainBefore * 0.8);
    EXPECT_LT(meanError(held, w, 1.0, 3), heldBefore * 0.8);
    EXPECT_GT(w[2 * (MATERIAL + 3)], 0);  // the rook was worth something
    std::remove(path.c_str());
}

// A pawn up wins three games in four: the best K makes sigmoid(100 K / 400) = 3/4.
TEST_F(StrongEval, KFitsTheResults) {
    Params p{};
    p[MATERIAL + 0] = {100, 100};
    setParams(p);
    TuneSet set;
    setUp("4k3/pp6/8/8/8/8/PPP5/4K3 w - - 0 1");
    for (float r : {1.0f, 1.0f, 1.0f, 0.0f}) ASSERT_TRUE(addSample(set, r));
    setUp("4k3/ppp5/8/8/8/8/PP6/4K3 w - - 0 1");
    for (float r : {0.0f, 0.0f, 0.0f, 1.0f}) ASSERT_TRUE(addSample(set, r));
    EXPECT_NEAR(fitK(set, toWeights(p), 3), 4 * std::log(3.0), 0.01);
}

TEST_F(StrongEval, TheParameterFileRoundTrips) {
    const std::string path = testing::TempDir() + "strongeval_params.inc";
    const Params p = shuffledParams();
    ASSERT_TRUE(writeParams(path, p, "A test."));
    Params back{};
    ASSERT_TRUE(readParams(path, back));
    EXPECT_EQ(back, p);

    // The built-in file holds every entry, in order.
    Params builtIn{};
    ASSERT_TRUE(readParams(VORN_TEST_DATA "/../../src/strongeval/params.inc", builtIn));
    EXPECT_EQ(builtIn, defaultParams);
    // So does the tuner's starting set.
    EXPECT_TRUE(readParams(VORN_TEST_DATA "/../../tools/strongeval-start.inc", builtIn));

    // A file one entry short, or with a line that is not an entry, is refused untouched.
    std::string text;
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) text += line + "\n";
    }
    const std::string shortText = text.substr(0, text.rfind('{'));
    for (const std::string& bad : {shortText, text + "{1, 2},\n", text + "junk\n", std::string("{1, 2}\n")}) {
        {
            std::ofstream out(path);
            out << bad;
        }
        Params q = defaultParams;
        EXPECT_FALSE(readParams(path, q));
        EXPECT_EQ(q, defaultParams);
    }
    EXPECT_FALSE(readParams(path + ".missing", back));
    EXPECT_FALSE(writeParams(testing::TempDir() + "no/such/folder/p.inc", p, ""));
    std::remove(path.c_str());
}

TEST_F(StrongEval, NamesFollowTheTable) {
    EXPECT_EQ(paramName(MATERIAL + 1), "material.nightrider");
    EXPECT_EQ(paramName(PSQT + 5 * 32 + 6), "psqt.king.c2");
    EXPECT_EQ(paramName(PASSED + 6), "passed.7");
    EXPECT_EQ(paramName(SHELTER), "shelter.0");
    EXPECT_EQ(paramName(TEMPO), "tempo");
}

}  // namespace
