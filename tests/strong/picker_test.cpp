// SPDX-License-Identifier: GPL-3.0-or-later
// The strong search's move picker on random positions: a stored move is taken only when
// the generator has it, every generated move comes out exactly once whatever table
// move, killers and counter move it is given, and the classes come in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "board/board_state.h"
#include "strong/picker.h"
#include "support/fixtures.h"

namespace {

using strong::MovePicker;

std::vector<Move> listed(const BoardState& b) {
    std::vector<Move> moves;
    for (int i = b.pos.firstMove[b.pos.ply]; i < b.pos.firstMove[b.pos.ply + 1]; ++i) moves.push_back(b.pos.moveStack[i].move);
    std::sort(moves.begin(), moves.end());
    return moves;
}

// Calls `visit` with a board of its own in every position of a few random games from
// each varied position; the same seed gives the same positions.
template <class Visit>
void everyPosition(Visit visit) {
    auto b = std::make_unique<BoardState>();
    Lcg rng{7};
    for (const char* fen : variedPositions()) {
        setUp(fen);
        for (int game = 0; game < 6; ++game)
            randomGame(rng, 40, [&] {
                b->copyGlobal();
                visit(*b);
            });
    }
}

// Codes the generator may or may not give here: moves of other positions, the same
// with one flag turned on or off, and codes of no move at all.
std::vector<Move> candidatePool() {
    std::set<Move> pool;
    everyPosition([&](BoardState& b) {
        b.generateMoves();
        for (Move m : listed(b)) pool.insert(m);
    });
    std::vector<Move> all(pool.begin(), pool.end());
    for (Move m : std::vector<Move>(all))
        for (Move flag : {MF_CASTLE, MF_DOUBLE, MF_EP, MF_CAPTURE, MF_PROMOTE, MF_PROMO_Q, MF_PROMO_N}) all.push_back(m ^ flag);
    for (Move m : {0, -1, 0x7FFFFFFF, makeMoveCode(0, 0), makeMoveCode(E1, 200), makeMoveCode(143, E4),
                   makeMoveCode(E2, E2), makeMoveCode(E1, G1, MF_CASTLE | MF_CAPTURE), 0x4000000 | makeMoveCode(E2, E4)})
        all.push_back(m);
    return all;
}

TEST(StrongPicker, PseudoLegalIsWhatTheGeneratorGives) {
    const std::vector<Move> pool = candidatePool();
    int positions = 0;
    everyPosition([&](BoardState& b) {
        // Every fourth position: the pool is large.
        if (positions++ % 4) return;
        b.generateMoves();
        const std::vector<Move> generated = listed(b);
        for (Move m : pool) {
            const bool expected = std::binary_search(generated.begin(), generated.end(), m);
            if (strong::pseudoLegal(b, m) != expected) {
                ADD_FAILURE() << "move " << std::hex << m << " in " << fenOfPosition(false) << ": generated " << expected;
                return;
            }
        }
    });
}

enum Class { TABLE, GOOD_CAPTURE, REFUTATION, QUIET, BAD_CAPTURE };

Class classOf(int score) {
    if (score >= strong::SCORE_TT) return TABLE;
    if (score >= strong::SCORE_GOOD_CAPTURE) return GOOD_CAPTURE;
    if (score >= strong::SCORE_COUNTER) return REFUTATION;
    if (score > strong::SCORE_BAD_CAPTURE / 2) return QUIET;
    return BAD_CAPTURE;
}

struct Picked {
    std::vector<Move> moves;
    std::vector<Class> classes;
};

// Everything a picker hands out; after `quietsFrom` moves it is told to skip the quiet ones.
template <class Picker>
Picked drain(Picker& picker, int quietsFrom = 1 << 20) {
    Picked p;
    for (Move m; (m = picker.next(static_cast<int>(p.moves.size()) >= quietsFrom)) != 0;) {
        p.moves.push_back(m);
        p.classes.push_back(classOf(picker.score()));
    }
    return p;
}

TEST(StrongPicker, EveryMoveExactlyOnceInItsClassOrder) {
    const std::vector<Move> pool = candidatePool();
    // A quiet order that is not the generation order.
    const auto scramble = [](Move m) { return static_cast<int>((static_cast<uint32_t>(m) * 2654435761u) >> 18) - 8192; };
    Lcg rng{11};
    int inCheck = 0, castlings = 0, enPassants = 0, promotions = 0;
    everyPosition([&](BoardState& b) {
        b.generateMoves();
        const std::vector<Move> all = listed(b);
        b.generateCaptures();
        const std::vector<Move> captures = listed(b);
        if (all.empty()) return;
        inCheck += b.inCheck(b.pos.side) != 0;
        for (Move m : all) {
            castlings += (m & MF_CASTLE) != 0;
            enPassants += (m & MF_EP) != 0;
            promotions += (m & MF_PROMOTE) != 0;
        }
        // Stored moves: one of this position's, one of another's (mostly not here), or none.
        const auto stored = [&] {
            switch (rng.below(3)) {
                case 0: return all[rng.below(static_cast<int>(all.size()))];
                case 1: return pool[rng.below(static_cast<int>(pool.size()))];
                default: return Move{0};
            }
        };
        const Move tt = stored(), k1 = stored(), counter = stored();
        const Move k2 = rng.below(4) == 0 ? k1 : stored();  // now and then the same twice
        const bool ttHere = std::binary_search(all.begin(), all.end(), tt);

        MovePicker full(b, tt, k1, k2, counter, scramble);
        const Picked p = drain(full);
        std::vector<Move> sorted = p.moves;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, all) << fenOfPosition(false);
        EXPECT_EQ(ttHere, p.classes[0] == TABLE);
        if (ttHere) {
            EXPECT_EQ(p.moves[0], tt);
        }
        EXPECT_TRUE(std::is_sorted(p.classes.begin(), p.classes.end())) << fenOfPosition(false);
        for (size_t i = 0; i < p.moves.size(); ++i) {
            const Move m = p.moves[i];
            const bool underPromotion = (m & MF_PROMOTE) && !(m & MF_PROMO_Q);
            if (p.classes[i] == GOOD_CAPTURE) {
                EXPECT_FALSE(strong::isQuiet(m));
                EXPECT_FALSE(underPromotion);
                EXPECT_GE(strong::see(b.pos, m), 0) << std::hex << m << " " << fenOfPosition(false);
            }
            if (p.classes[i] == REFUTATION) {
                EXPECT_TRUE(m == k1 || m == k2 || m == counter) << std::hex << m << " " << k1 << " " << k2 << " " << counter << " " << fenOfPosition(false);
            }
            // A losing capture loses by the exchange, or under-promotes.
            if (p.classes[i] == BAD_CAPTURE) {
                EXPECT_TRUE(strong::see(b.pos, m) < 0 || underPromotion) << std::hex << m << " " << fenOfPosition(false);
            }
        }

        // The captures alone, as the quiescence search asks for them.
        MovePicker capturing(b, tt, scramble);
        const Picked c = drain(capturing);
        sorted = c.moves;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, captures) << fenOfPosition(false);
        EXPECT_TRUE(std::is_sorted(c.classes.begin(), c.classes.end()));

        // Quiet moves skipped after the first few: every capture and promotion still comes.
        MovePicker skipping(b, tt, k1, k2, counter, scramble);
        const int from = rng.below(4);
        const Picked s = drain(skipping, from);
        std::set<Move> expected(s.moves.begin(), s.moves.begin() + std::min<size_t>(from, s.moves.size()));
        for (Move m : all)
            if (!strong::isQuiet(m)) expected.insert(m);
        EXPECT_EQ(std::set<Move>(s.moves.begin(), s.moves.end()), expected) << fenOfPosition(false);
        EXPECT_EQ(s.moves.size(), expected.size());
    });
    // The random games reached each kind of move and position the picker treats apart.
    EXPECT_GT(inCheck, 0);
    EXPECT_GT(castlings, 0);
    EXPECT_GT(enPassants, 0);
    EXPECT_GT(promotions, 0);
}

TEST(StrongPicker, ThreatsOfLesserMen) {
    struct ThreatCase {
        const char* name;
        const char* fen;
        int square, piece;
        bool threatened;
    };
    const ThreatCase cases[] = {
        {"bishop by pawn", "7k/8/8/3p4/4B3/8/8/4K3 w - - 0 1", E4, wB, true},
        {"rook by bishop", "7k/8/8/8/4R3/8/2b5/4K3 w - - 0 1", E4, wR, true},
        {"bishop by bishop", "7k/8/8/8/4B3/8/2b5/4K3 w - - 0 1", E4, wB, false},
        {"nightrider by rook", "7k/8/8/8/r3N3/8/8/4K3 w - - 0 1", E4, wN, true},
        {"rook by rook", "7k/8/8/8/r3R3/8/8/4K3 w - - 0 1", E4, wR, false},
        {"queen by nightrider two leaps off", "7k/8/8/3Q4/8/7n/8/4K3 w - - 0 1", D5, wQ, true},
        {"the leap closed", "7k/8/8/3Q4/5P2/7n/8/4K3 w - - 0 1", D5, wQ, false},
        {"nightrider by nightrider", "7k/8/8/3N4/8/7n/8/4K3 w - - 0 1", D5, wN, false},
        {"black rook by white pawn", "7k/8/8/3r4/4P3/8/8/4K3 b - - 0 1", D5, bR, true},
        {"black bishop by white bishop", "7k/8/8/3b4/8/8/8/B3K3 b - - 0 1", D5, bB, false},
        {"black queen by white nightrider", "7k/8/8/3q4/8/7N/8/4K3 b - - 0 1", D5, bQ, true},
        {"queen by rook", "7k/8/8/8/r3Q3/8/8/4K3 w - - 0 1", E4, wQ, true},
        {"no pawn attack round the edge", "k7/8/r7/8/7P/8/8/4K3 b - - 0 1", A6, bR, false},
        {"nor the other way", "k7/8/8/p7/8/7R/8/4K3 w - - 0 1", H3, wR, false},
        {"a pawn is never", "7k/8/8/3p4/4P3/8/8/4K3 w - - 0 1", E4, wP, false},
    };
    for (const ThreatCase& c : cases) {
        SCOPED_TRACE(c.name);
        setUp(c.fen);
        EXPECT_EQ((strong::threats(pos).of(c.piece) & squareBit(c.square)) != 0, c.threatened);
    }
}

// A queen a pawn attacks: her ways out come before every other quiet move, and the
// rook's step into the pawn's attack comes last.
TEST(StrongPicker, QuietMovesEscapeThreats) {
    setUp("7k/8/8/3p4/4Q3/8/8/2R1K3 w - - 0 1");
    auto b = std::make_unique<BoardState>();
    b->copyGlobal();
    const bool byDefault = strong::options.threatOrder;
    strong::options.threatOrder = true;
    MovePicker picker(*b, 0, 0, 0, 0, [](Move) { return 0; });
    std::vector<Move> quiets;
    for (Move m; (m = picker.next()) != 0;)
        if (strong::isQuiet(m)) quiets.push_back(m);
    strong::options.threatOrder = byDefault;
    ASSERT_FALSE(quiets.empty());
    size_t escapes = 0;
    while (escapes < quiets.size() && moveFrom(quiets[escapes]) == E4 && moveTo(quiets[escapes]) != C4) ++escapes;
    for (size_t i = escapes; i < quiets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(moveFrom(quiets[i]) == E4 && moveTo(quiets[i]) != C4);
    }
    EXPECT_GE(escapes, 20u);
    EXPECT_EQ(quiets.back(), generatedMove("c1c4"));
}

// Captures by rook of two lone pawns and a lone queen: the capture history ranks the
// captures of one kind of victim, never a pawn above the queen, and nothing when off.
TEST(StrongPicker, CaptureHistoryRanksCapturesOfOneVictim) {
    setUp("7k/8/8/p2q3p/8/8/8/R2RK2R w - - 0 1");
    auto b = std::make_unique<BoardState>();
    b->copyGlobal();
    const Move a5 = generatedMove("a1a5"), h5 = generatedMove("h1h5"), d5 = generatedMove("d1d5");
    struct Case {
        const char* name;
        Move liked, disliked;  // given the most and the least history
        std::vector<Move> order;
    };
    const Case cases[] = {
        {"a5 liked", a5, h5, {d5, a5, h5}},
        {"h5 liked", h5, a5, {d5, h5, a5}},
        {"the queen disliked", a5, d5, {d5, a5, h5}},
    };
    const bool byDefault = strong::options.captureHistory;
    const auto capturesInOrder = [&](Move liked, Move disliked) {
        const auto history = [&](Move m) {
            return m == liked ? strong::CAPTURE_HISTORY_RANGE : m == disliked ? -strong::CAPTURE_HISTORY_RANGE : 0;
        };
        MovePicker picker(*b, 0, 0, 0, 0, [](Move) { return 0; }, history);
        std::vector<Move> captures;
        for (Move m; (m = picker.next()) != 0;)
            if (!strong::isQuiet(m)) captures.push_back(m);
        return captures;
    };
    strong::options.captureHistory = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(capturesInOrder(c.liked, c.disliked), c.order);
    }
    strong::options.captureHistory = false;
    EXPECT_EQ(capturesInOrder(a5, h5), capturesInOrder(h5, a5));
    strong::options.captureHistory = byDefault;
}

}  // namespace
