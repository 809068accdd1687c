// SPDX-License-Identifier: GPL-3.0-or-later
// Training data: records read back exactly, a file cut inside a record keeps its whole
// records, a foreign file is refused, and a short self-play run writes quiet positions
// of whole games that a second run appends to.
#include "datagen/datagen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "notation/notation.h"
#include "support/fixtures.h"

namespace {

namespace fs = std::filesystem;

std::vector<datagen::Record> readAll(const fs::path& path, size_t& cut, bool& ok) {
    std::vector<datagen::Record> records;
    std::string error;
    ok = datagen::forEachRecord(path.string().c_str(), [&](const datagen::Record& r) { records.push_back(r); }, cut,
                                error);
    return records;
}

// Board, side, castling and en passant of a FEN text.
// The board, side, castling and en passant fields, the nightrider as N: the text form
// writes it in the knight's slot, as trainers for chess read it.
std::string firstFields(std::string fen) {
    size_t at = 0;
    for (int i = 0; i < 4 && at != std::string::npos; ++i) at = fen.find(' ', at + 1);
    fen = fen.substr(0, at);
    for (char& c : fen) c = c == 'H' ? 'N' : c == 'h' ? 'n' : c;
    return fen;
}

class Datagen : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vorn-datagen-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(Datagen, RecordsReadBackExactly) {
    const char* fens[] = {
        START_FEN,
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbqkbhr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/8/4k3/2n5/8/3NK3/8/8 b - - 37 80",
    };
    std::vector<datagen::Record> written;
    std::string bytes(datagen::HEADER_SIZE, '\0');
    datagen::writeHeader(reinterpret_cast<uint8_t*>(bytes.data()));
    int i = 0;
    for (const char* fen : fens) {
        setUp(fen);
        datagen::Record r = datagen::fromBoard();
        r.score = static_cast<int16_t>(i * 1234 - 3000);
        r.result = static_cast<uint8_t>(i % 3);
        r.game = 0xABCDEFu - static_cast<uint32_t>(i);
        ++i;
        // The FEN of the record sets up the same position again.
        ASSERT_TRUE(parseFen(datagen::toFen(r).c_str(), false)) << fen;
        datagen::Record again = datagen::fromBoard();
        again.score = r.score, again.result = r.result, again.game = r.game;
        EXPECT_EQ(again, r) << fen;
        EXPECT_EQ(firstFields(fenOfPosition(false)), firstFields(datagen::toFen(r)));
        uint8_t packed[datagen::RECORD_SIZE];
        datagen::encode(r, packed);
        EXPECT_EQ(datagen::decode(packed), r) << fen;
        bytes.append(reinterpret_cast<char*>(packed), sizeof packed);
        written.push_back(r);
    }
    // Whole, then cut inside the last record: the records before the cut stay.
    for (size_t cutAt : {size_t{0}, size_t{13}}) {
        const fs::path path = dir / "data.bin";
        std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() - cutAt);
        size_t cut = 99;
        bool ok = false;
        const auto back = readAll(path, cut, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(cut, cutAt ? datagen::RECORD_SIZE - cutAt : 0);
        EXPECT_EQ(back, std::vector<datagen::Record>(written.begin(), written.end() - (cutAt ? 1 : 0)));
    }
}

TEST_F(Datagen, ForeignAndMissingFilesAreRefused) {
    std::string header(datagen::HEADER_SIZE, '\0');
    datagen::writeHeader(reinterpret_cast<uint8_t*>(header.data()));
    std::string otherVersion = header;
    otherVersion[8] = 9;
    const std::pair<const char*, std::string> cases[] = {
        {"text", "8/8/8 w - - 0 1\n"}, {"empty", ""}, {"other version", otherVersion}, {"short header", header.substr(0, 10)}};
    for (const auto& [name, content] : cases) {
        const fs::path path = dir / "foreign.bin";
        std::ofstream(path, std::ios::binary) << content;
        size_t cut = 0;
        bool ok = true;
        readAll(path, cut, ok);
        EXPECT_FALSE(ok) << name;
    }
    size_t cut = 0;
    bool ok = true;
    readAll(dir / "missing.bin", cut, ok);
    EXPECT_FALSE(ok);
}

TEST_F(Datagen, SelfPlayWritesQuietPositionsOfWholeGamesAndAppends) {
    const std::string out = (dir / "games.bin").string();
    auto runDatagen = [&](const char* seed) {
        std::vector<std::string> args = {out, "--threads", "1", "--games", "2", "--nodes", "300", "--seed", seed};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return datagen::run(static_cast<int>(argv.size()), argv.data());
    };
    ASSERT_EQ(runDatagen("5"), 0);
    size_t cut = 0;
    bool ok = false;
    const auto first = readAll(out, cut, ok);
    ASSERT_TRUE(ok);
    ASSERT_FALSE(first.empty());
    for (const datagen::Record& r : first) {
        ASSERT_TRUE(parseFen(datagen::toFen(r).c_str(), false));
        EXPECT_FALSE(inCheck(pos.side)) << datagen::toFen(r);
        EXPECT_LE(r.result, datagen::WHITE_WINS);
        EXPECT_EQ(r.result, first.front().game == r.game ? first.front().result : r.result);
    }
    // A killed run's cut record is dropped before the next run appends its games.
    std::ofstream(out, std::ios::binary | std::ios::app) << "cut";
    ASSERT_EQ(runDatagen("6"), 0);
    const auto both = readAll(out, cut, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(cut, 0u);
    ASSERT_GT(both.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
    // Another seed plays other games.
    EXPECT_NE(both[first.size()].game, first.front().game);
    EXPECT_NE(datagen::toFen(both[first.size()]), datagen::toFen(first.front()));
}

}  // namespace
