// SPDX-License-Identifier: GPL-3.0-or-later
// The book builder over inputs that no tool would write: tags, FENs and moves cut
// apart and shuffled together. Nothing may crash or leak (the sanitizer builds check),
// and whatever comes out must be a book the engine can read. And a tally that runs out
// of the memory it may take.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "bookmake/bookmake.h"
#include "support/fixtures.h"

namespace {

TEST(BookBuilder, ShuffledPiecesOfGamesGiveWellFormedRecords) {
    const std::vector<std::string> pieces = {
        "[FEN \"", "\"]\n", "[SetUp \"1\"]\n", "[SetUp \"0\"]", "[Result \"1-0\"]\n", "[White \"a\\\"b\"]",
        "rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "4k3/PP4PP/8/8/8/8/pp4pp/4K3 w - - 0 1",
        "KKKKKKKKK/8", "PPPPPPPPP/pppppppp/8/8/8/8/8/KkQq w", "8/8/8/8/8/8/8/8", " b ", " w - e6 ", "1. ", "2... ",
        "e4 ", "e5 ", "Hf3 ", "Nc6 ", "O-O ", "0-0-0 ", "a8=Q ", "b1Q ", "exd5 ", "e2e4 ", "e7e8h ", "Kxe8 ",
        "{", "}", "(", ")", ";", "\n", "%", "$3 ", "1-0\n", "0-1 ", "1/2-1/2 ", "* ", "position startpos moves ",
        "position fen ", " moves ", "\xEF\xBB\xBF", "\r\n", std::string(1, '\0'), "\xFF",
    };
    Lcg rng{13};
    BookBuildOptions options;
    for (int round = 0; round < 300; ++round) {
        std::string input;
        const int n = rng.below(60);
        for (int i = 0; i < n; ++i) input += pieces[static_cast<size_t>(rng.below(static_cast<int>(pieces.size())))];
        options.plies = 1 + rng.below(40);
        options.minCount = 1 + static_cast<uint32_t>(rng.below(2));
        options.byResult = rng.below(2) == 1;
        const std::vector<BookEntry> records = buildBookFromBuffer(input.data(), input.size(), options);
        for (const BookEntry& e : records) {
            EXPECT_TRUE(wellFormedMoveText(e.move)) << input;
            EXPECT_GT(e.frequency, 0) << input;
            EXPECT_EQ(e.move[7], 0) << input;
        }
    }
}

// Games of pawn steps, one game a line: every white pawn and every black one steps once,
// in a random order, so that the games reach many positions.
std::string pawnStepGames(int games) {
    Lcg rng{7};
    std::string text;
    for (int g = 0; g < games; ++g) {
        std::string white = "abcdefgh", black = "abcdefgh";
        for (int i = 7; i > 0; --i) {
            std::swap(white[static_cast<size_t>(i)], white[static_cast<size_t>(rng.below(i + 1))]);
            std::swap(black[static_cast<size_t>(i)], black[static_cast<size_t>(rng.below(i + 1))]);
        }
        for (size_t i = 0; i < 8; ++i)
            text += std::string(1, white[i]) + "2" + white[i] + "3 " + black[i] + "7" + black[i] + "6 ";
        text += "\n";
    }
    return text;
}

TEST(BookBuilder, RunningOutOfMemoryStopsTheTallyAndReadingFails) {
    const std::string games = pawnStepGames(400);
    BookBuildOptions options;
    options.memoryLimit = 100000;
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vorn-pawn-steps-" + std::to_string(std::random_device()())))
                                 .string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(games.data(), 1, games.size(), f);
        std::fclose(f);
    }
    std::FILE* messages = std::tmpfile();
    ASSERT_NE(messages, nullptr);
    BookBuilder builder(options, messages);
    EXPECT_FALSE(builder.readFile(path.c_str(), [] {}));
    EXPECT_TRUE(builder.outOfMemory());
    EXPECT_LE(builder.tally().memoryBytes(), options.memoryLimit);
    std::rewind(messages);
    char line[512] = {};
    ASSERT_NE(std::fgets(line, sizeof line, messages), nullptr);
    const std::string text = line;
    EXPECT_EQ(text.substr(0, 28), "vorn book: out of memory in ") << text;
    EXPECT_NE(text.find("vorn-pawn-steps-"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 18), "; nothing written\n") << text;
    std::fclose(messages);
    std::filesystem::remove(path);

    // Without the limit the same games fit.
    BookBuilder unlimited((BookBuildOptions()));
    unlimited.feed(games.data(), games.size());
    unlimited.endInput();
    EXPECT_FALSE(unlimited.outOfMemory());
    EXPECT_GT(unlimited.tally().pairs(), 3000u);
}

}  // namespace
