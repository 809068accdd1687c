// The book builder over inputs that no tool would write: tags, FENs and moves cut
// apart and shuffled together. Nothing may crash or leak (the sanitizer builds check),
// and whatever comes out must be a book the engine can read.
#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace
