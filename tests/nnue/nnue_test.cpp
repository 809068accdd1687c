// SPDX-License-Identifier: GPL-3.0-or-later
// The network's accumulators: kept move by move (captures, promotions, castling, en
// passant, null moves, take-backs, updates put off over several plies) they equal a sum
// from scratch; the built-in network scores a fixture as the trainer's export check
// did; a damaged or foreign file is refused and the network in use stays.
#include "nnue/nnue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "notation/notation.h"
#include "strong/strong.h"
#include "support/fixtures.h"

namespace {

bool sameAccumulators(const nnue::Accumulator& a, const nnue::Accumulator& b) {
    return std::memcmp(a.v, b.v, sizeof a.v) == 0;
}

int scratchScore() {
    nnue::Accumulator acc;
    nnue::refresh(acc);
    return nnue::evaluate(acc);
}

TEST(Nnue, IncrementalAccumulatorsEqualAFreshSum) {
    nnue::loadEmbedded();
    static nnue::Stack stack;
    int captures = 0, promotions = 0, castles = 0, enPassant = 0, nulls = 0, takeBacks = 0, checks = 0;
    Lcg rng{12345};
    for (const char* fen : variedPositions()) {
        for (int game = 0; game < 8; ++game) {
            setUp(fen);
            nnue::reset(stack, 0);
            std::vector<int> nullEnPassant;  // per ply: -1 after a move, else the square a null move cleared
            auto undo = [&] {
                if (nullEnPassant.back() >= 0) {
                    --pos.ply;
                    pos.side ^= 1;
                    pos.en_pas = nullEnPassant.back();
                } else {
                    takeBack();
                }
                nullEnPassant.pop_back();
            };
            for (int step = 0; step < 150; ++step) {
                const int ply = static_cast<int>(nullEnPassant.size());
                if (ply > 0 && (rng.below(6) == 0 || ply >= MAX_SEARCH_PLY - 1)) {
                    undo();
                    ++takeBacks;
                } else if (rng.below(8) == 0 && !inCheck(pos.side)) {
                    // What the board sees of a null move: the other side to move, no en passant.
                    nnue::pushNull(stack, ply);
                    nullEnPassant.push_back(pos.en_pas);
                    pos.firstMove[pos.ply + 1] = pos.firstMove[pos.ply];
                    ++pos.ply;
                    pos.side ^= 1;
                    pos.en_pas = 0;
                    ++nulls;
                } else {
                    generateMoves();
                    std::vector<Move> moves;
                    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i)
                        moves.push_back(pos.moveStack[i].move);
                    bool made = false;
                    while (!moves.empty() && !made) {
                        const size_t k = static_cast<size_t>(rng.below(static_cast<int>(moves.size())));
                        const Move m = moves[k];
                        moves.erase(moves.begin() + static_cast<long>(k));
                        const bool capture = pos.board[moveTo(m)].piece != EMPTY || (m & MF_EP);
                        nnue::push(stack, ply, m);
                        if (makeMove(m)) {
                            takeBack();
                            continue;
                        }
                        made = true;
                        captures += capture;
                        promotions += (m & MF_PROMOTE) != 0;
                        castles += (m & MF_CASTLE) != 0;
                        enPassant += (m & MF_EP) != 0;
                        nullEnPassant.push_back(-1);
                    }
                    if (!made) continue;  // mate or stalemate: the next step takes back
                }
                // Now and then only, so that updates wait over several plies.
                const int now = static_cast<int>(nullEnPassant.size());
                if (rng.below(3) == 0) {
                    const int score = nnue::evaluate(stack, now);
                    nnue::Accumulator fresh;
                    nnue::refresh(fresh);
                    ASSERT_TRUE(sameAccumulators(stack.entry[now].acc, fresh)) << fenOfPosition(false);
                    ASSERT_EQ(score, nnue::evaluate(fresh));
                    ++checks;
                }
            }
            while (!nullEnPassant.empty()) undo();
        }
    }
    // The walk reached every kind of change.
    EXPECT_GT(captures, 50);
    EXPECT_GT(promotions, 5);
    EXPECT_GT(castles, 5);
    EXPECT_GT(enPassant, 0);
    EXPECT_GT(nulls, 50);
    EXPECT_GT(takeBacks, 50);
    EXPECT_GT(checks, 500);
}

// Lines "FEN | trainer's float score | trainer's integer score", written by
// tools/nnue/train.py --fixture for the built-in network.
TEST(Nnue, BuiltInNetworkScoresTheTrainersFixture) {
    nnue::loadEmbedded();
    std::ifstream in(VORN_TEST_DATA "/nnue-fixture.txt");
    ASSERT_TRUE(in) << "tests/data/nnue-fixture.txt";
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        const size_t a = line.find(" | "), b = line.rfind(" | ");
        ASSERT_NE(a, b) << line;
        const std::string fen = line.substr(0, a);
        const double trainerFloat = std::stod(line.substr(a + 3, b - a - 3));
        const int trainerInt = std::stoi(line.substr(b + 3));
        setUp(fen.c_str());
        const int score = scratchScore();
        // The integers are the trainer's own sum, exactly; the float network differs
        // from them by the rounding of the weights only.
        EXPECT_EQ(score, trainerInt) << fen;
        EXPECT_NEAR(score, trainerFloat, 6 + 0.03 * std::abs(trainerFloat)) << fen;
        ++count;
    }
    EXPECT_GE(count, 8);
}

TEST(Nnue, DamagedOrForeignNetworksAreRefusedAndTheNetworkStays) {
    nnue::loadEmbedded();
    setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const int before = scratchScore();
    const std::vector<uint8_t> good(nnue::embeddedData(), nnue::embeddedData() + nnue::embeddedSize());
    ASSERT_EQ(good.size(), nnue::FILE_SIZE);
    struct Case {
        const char* name;
        size_t at;        // byte to change
        uint8_t value;
        long sizeChange;  // bytes cut (negative) or added
        const char* says;
    };
    const Case cases[] = {
        {"cut short", 0, 'V', -100, "size"},
        {"a byte too many", 0, 'V', 1, "size"},
        {"another magic", 0, 'X', 0, "not a network"},
        {"another version", 8, 2, 0, "version"},
        {"another shape", 16, 128, 0, "shape"},
        {"a weight damaged", 5000, 0x5A, 0, "checksum"},
        {"the checksum damaged", nnue::FILE_SIZE - 1, 0x00, 0, "checksum"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = bad[c.at] == c.value ? static_cast<uint8_t>(c.value ^ 0xFF) : c.value;
        bad.resize(static_cast<size_t>(static_cast<long>(bad.size()) + c.sizeChange));
        std::string error;
        EXPECT_FALSE(nnue::load(bad.data(), bad.size(), error)) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(scratchScore(), before) << c.name;
    }
    // Through the option, as the dialogues set it: a missing file, a folder, a foreign file.
    const auto dir = std::filesystem::temp_directory_path() / "vorn-nnue-test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "text.nnue") << "not a network\n";
    for (const std::string& path : {(dir / "missing.nnue").string(), dir.string(), (dir / "text.nnue").string()}) {
        EXPECT_EQ(strong::applyOption("EvalFile", path.c_str()), strong::OptionResult::BadFile) << path;
        EXPECT_NE(std::string(strong::optionFileError()).find(path), std::string::npos) << strong::optionFileError();
        EXPECT_EQ(scratchScore(), before) << path;
    }
    // The good file loads, and <built-in> goes back.
    {
        std::ofstream(dir / "good.nnue", std::ios::binary)
            .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
    }
    EXPECT_EQ(strong::applyOption("EvalFile", (dir / "good.nnue").string().c_str()), strong::OptionResult::Done);
    EXPECT_EQ(strong::applyOption("EvalFile", "<built-in>"), strong::OptionResult::Done);
    EXPECT_EQ(scratchScore(), before);
    std::filesystem::remove_all(dir);
}

}  // namespace
