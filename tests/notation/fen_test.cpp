// SPDX-License-Identifier: GPL-3.0-or-later
// FEN set-up and writing: the fields it writes, its lenient reading, and the texts it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "support/fixtures.h"

namespace {

const std::string REFUSED = "\n FEN ILLEGAL NUM. Position unchanged.";

// White to move, every right, an en-passant square and a high clock, so that a field
// that falls back to its default shows it.
const char* const BUSY_FEN = "rnbqkbhr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 77 1";

TEST(FenStart, EveryField) {
    setUp("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    pos.ply = 5;
    pos.firstMove[0] = 77;
    undoCount = 3;
    setUp(START_FEN);
    EXPECT_EQ(pos.material[WHITE], 4530);
    EXPECT_EQ(pos.material[BLACK], 4530);
    EXPECT_EQ(pos.majors, 16);
    EXPECT_EQ(pos.castleFlags, 15);
    EXPECT_EQ(pos.en_pas, 0);
    EXPECT_EQ(pos.fifty, 0);
    EXPECT_EQ(pos.side, WHITE);
    EXPECT_EQ(pos.kingSq[BLACK], E8);
    EXPECT_EQ(pos.kingSq[WHITE], E1);
    EXPECT_EQ(pos.ply, 0);
    EXPECT_EQ(undoCount, 0);
    EXPECT_EQ(pos.firstMove[0], 0);
    EXPECT_EQ(pos.hashkey, keyFromScratch());

    // Slots follow the squares in increasing order.
    ASSERT_EQ(pos.pieceCount, 32);
    int slot = 1;
    for (int first : {A1, A2, A7, A8})
        for (int f = 0; f < 8; ++f, ++slot) {
            EXPECT_EQ(pos.pieceList[slot], first + f) << slot;
            EXPECT_EQ(pos.pieceIndex[first + f], slot);
        }
    int indexed = 0;
    for (int sq = 0; sq < NUM_SQUARES; ++sq) indexed += pos.pieceIndex[sq] != 0;
    EXPECT_EQ(indexed, 32);

    EXPECT_EQ(pos.board[B1].colour, WHITE_COLOUR);
    EXPECT_EQ(pos.board[B1].piece, wN);
    EXPECT_EQ(pos.board[G8].colour, BLACK_COLOUR);
    EXPECT_EQ(pos.board[G8].piece, bN);  // written "h"
    EXPECT_EQ(pos.board[E4].colour, EMPTY);
    EXPECT_EQ(pos.board[E4].piece, EMPTY);
    EXPECT_EQ(pos.board[0].colour, OFFBOARD);
    EXPECT_EQ(pos.board[0].piece, OFFBOARD);
    EXPECT_EQ(pos.board[A1 - 1].piece, OFFBOARD);
    EXPECT_EQ(pos.board[H8 + 1].piece, OFFBOARD);
}

TEST(FenLetters, HAndNAreNightridersOAndBBishops) {
    setUp("hnobk3/8/8/8/8/8/8/HNOBK3 w - - 0 1");
    const int white[] = {wN, wN, wB, wB, wK};
    const int black[] = {bN, bN, bB, bB, bK};
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(pos.board[A1 + f].colour, WHITE_COLOUR) << f;
        EXPECT_EQ(pos.board[A1 + f].piece, white[f]) << f;
        EXPECT_EQ(pos.board[A8 + f].colour, BLACK_COLOUR) << f;
        EXPECT_EQ(pos.board[A8 + f].piece, black[f]) << f;
    }
    EXPECT_EQ(pos.material[WHITE], 2 * 630 + 2 * 325);
    EXPECT_EQ(pos.material[BLACK], 2 * 630 + 2 * 325);
    EXPECT_EQ(pos.majors, 10);
}

struct FieldCase {
    const char* fen;
    int side, castleFlags, en_pas, fifty;
};

// Each case is read after BUSY_FEN, so "unchanged" means White to move.
const FieldCase fieldCases[] = {
    {"4k3/8/8/8/8/8/8/4K3 b", BLACK, 0, 0, 0},  // the text ends after the side letter
    {"4k3/8/8/8/8/8/8/4K3 w", WHITE, 0, 0, 0},
    {"4k3/8/8/8/8/8/8/4K3 b ", BLACK, 0, 0, 0},
    {"4k3/8/8/8/8/8/8/4K3", WHITE, 0, 0, 0},
    {"4k3/8/8/8/8/8/8/4K3 x KQkq - 5", WHITE, 15, 0, 5},
    {"4k3/8/8/8/8/8/8/4K3 b Qk", BLACK, 6, 0, 0},
    {"4k3/8/8/8/8/8/8/4K3 b KXq - 3", BLACK, 9, 0, 3},
    {"4k3/8/8/8/8/8/8/4K3 b - - 3", BLACK, 0, 0, 3},
    {"4k3/8/8/8/8/8/8/K7 b KQkq - 0 1", BLACK, 15, 0, 0},  // rights without king or rook
    {"P3k3/8/8/8/8/8/8/p3K2r w - - 0 1", WHITE, 0, 0, 0},  // pawns on the last ranks, the mover in check
    {"4k3 / 8 / 8 / 8 / 8 / 8 / 8 / 4K3 b - -", BLACK, 0, 0, 0},
    // 63 squares: the side letter b becomes a Black bishop on h1 and the side is read
    // from the castling field.
    {"4k3/8/8/8/8/8/8/K6 b w Kq - 12", WHITE, 9, 0, 12},
    {"4k3/8/8/8/8/8/8/K6 b - - 0 1", WHITE, 0, 0, 1},
};

TEST(FenFields, SideCastlingAndDefaults) {
    for (const FieldCase& c : fieldCases) {
        SCOPED_TRACE(c.fen);
        setUp(BUSY_FEN);
        ASSERT_EQ(pos.en_pas, E6);
        setUp(c.fen);
        EXPECT_EQ(pos.side, c.side);
        EXPECT_EQ(pos.castleFlags, c.castleFlags);
        EXPECT_EQ(pos.en_pas, c.en_pas);
        EXPECT_EQ(pos.fifty, c.fifty);
        EXPECT_EQ(pos.hashkey, keyFromScratch());
        EXPECT_EQ(pos.kingSq[WHITE], pos.board[A1].piece == wK ? A1 : E1);
        EXPECT_EQ(pos.kingSq[BLACK], E8);
    }
}

TEST(FenFields, ShortBoardFieldRunsIntoTheSideField) {
    setUp("4k3/8/8/8/8/8/8/K6 b w Kq - 12");
    EXPECT_EQ(pos.board[H1].colour, BLACK_COLOUR);
    EXPECT_EQ(pos.board[H1].piece, bB);
    EXPECT_EQ(pos.material[BLACK], 325);
    EXPECT_EQ(pos.pieceCount, 3);
    EXPECT_EQ(pos.majors, 3);
}

struct EpCase {
    const char* fen;
    int en_pas;
};

const EpCase epCases[] = {
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 7 1", D6},
    {"4k3/8/8/4p3/8/8/8/4K3 w - e6 7 1", E6},   // no White pawn needs to be able to take
    {"4k3/8/8/8/4P3/8/8/4K3 b - e3 7 1", E3},
    {"4k3/8/8/8/P7/8/8/4K3 b - a3 7 1", A3},
    {"4k3/8/8/7p/8/8/8/4K3 w - h6 7 1", H6},
    {"4k3/8/8/8/8/8/8/4K3 w - e6 7 1", 0},      // nothing beyond
    {"4k3/8/8/4P3/8/8/8/4K3 w - e6 7 1", 0},    // the mover's own pawn beyond
    {"4k3/8/8/4n3/8/8/8/4K3 w - e6 7 1", 0},    // not a pawn beyond
    {"4k3/8/4n3/4p3/8/8/8/4K3 w - e6 7 1", 0},  // the square itself occupied
    // The wrong rank for the side to move, though an enemy pawn stands beyond.
    {"4k3/8/8/8/8/8/4p3/4K3 w - e3 7 1", 0},
    {"4k3/8/8/8/4p3/8/8/4K3 w - e5 7 1", 0},
    {"4k3/4P3/8/8/8/8/8/4K3 b - e6 7 1", 0},
    {"4k3/8/8/4P3/8/8/8/4K3 b - e4 7 1", 0},
    {"4k3/8/8/8/4P3/8/8/4K3 w - e3 7 1", 0},
    {"4k3/8/8/4p3/8/8/8/4K3 b - e6 7 1", 0},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - z9 7 1", 0},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - - 7 1", 0},
};

TEST(FenEnPassant, TakenOnlyBehindAPawnThatJustMoved) {
    for (const EpCase& c : epCases) {
        SCOPED_TRACE(c.fen);
        setUp(c.fen);
        EXPECT_EQ(pos.en_pas, c.en_pas);
        EXPECT_EQ(pos.fifty, 7);  // the fields after it are still read
        EXPECT_EQ(pos.hashkey, keyFromScratch());
    }
}

TEST(FenHalfmoveClock, TakenAsWritten) {
    const std::pair<const char*, int> cases[] = {
        {"0", 0},     {"1", 1},     {"49", 49}, {"50", 50}, {"99", 99}, {"123", 123},
        {"999", 999}, {"1234", 123}, {"x", 0},  {"-5", 0},  {"", 0},
    };
    for (auto [clock, fifty] : cases) {
        const std::string fen = std::string("4k3/8/8/8/8/8/8/4K3 w - - ") + clock;
        SCOPED_TRACE(fen);
        setUp(BUSY_FEN);
        setUp(fen.c_str());
        EXPECT_EQ(pos.fifty, fifty);
    }
}

TEST(FenRefusal, LeavesTheWholeGameAsItWas) {
    const char* const refused[] = {
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",          // two White kings
        "3kk3/8/8/8/8/8/8/4K3 w - - 0 1",          // two Black kings
        "8/8/8/8/8/8/8/4K3 w - - 0 1",             // no Black king
        "4k3/8/8/8/8/8/8/8 w - - 0 1",             // no White king
        "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",   // nine White pawns
        "4k3/pppppppp/p7/8/8/8/8/4K3 b - - 0 1",   // nine Black pawns
        "rnbqkbhr/pppppppp/8/8/8/4Q3/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // 33 men
        "rrrrkrrr/rrrrrrrr/rrrrrrrr/rrrrrrrr/RRRRRRRR/RRRRRRRR/RRRRRRRR/RRRRKRRR w - - 0 1",
        "",
        "4k3/8/8/8/9/8/8/4K3 w - - 0 1",  // a 9 in the board
        // The side that is not to move stands in check, by a queen, a nightrider line, a
        // pawn, and (no side letter) with White to move kept from the game.
        "4k3/pp6/8/7r/8/8/4Q3/4K3 w - - 0 1",
        "4k3/8/8/8/8/n7/8/4K3 b - - 0 1",
        "4k3/3P4/8/8/8/8/8/4K3 w - - 0 1",
        "4k2R/8/8/8/8/8/8/4K3",
    };
    setUp(START_FEN);
    const Snapshot start = snapshot();
    for (const char* m : {"e2e4", "g8f6"}) makeMove(legalMove(m));
    for (const char* fen : refused) {
        SCOPED_TRACE(fen);
        const Snapshot before = snapshot();
        bool accepted = true;
        EXPECT_EQ(captureStdout([&] { accepted = parseFen(fen); }), REFUSED);
        EXPECT_FALSE(accepted);
        EXPECT_TRUE(snapshot() == before);
    }
    // The game record survived too.
    ASSERT_EQ(undoCount, 2);
    takeBack();
    takeBack();
    EXPECT_TRUE(snapshot() == start);
}

TEST(FenKeys, MovesPlayedGiveTheKeyOfTheirFen) {
    setUp(START_FEN);
    playMoves("e2e4");
    const Snapshot played = snapshot();
    setUp("rnbqkbhr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(pos.en_pas, E3);
    EXPECT_EQ(pos.hashkey, played.hashkey);

    setUp(START_FEN);
    playMoves("e2e4 e7e5 g1f3 b8c6");
    const Snapshot game = snapshot();
    setUp("r1bqkbhr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const Snapshot fen = snapshot();
    EXPECT_EQ(fen.hashkey, game.hashkey);
    EXPECT_EQ(std::memcmp(fen.board, game.board, sizeof fen.board), 0);
    EXPECT_EQ(fen.fifty, game.fifty);
    EXPECT_EQ(fen.material[WHITE], game.material[WHITE]);
    EXPECT_EQ(fen.majors, game.majors);
}

TEST(FenWriter, EveryFieldAsWritten) {
    setUp(BUSY_FEN);
    EXPECT_EQ(writeFen(), "rhbqkbhr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RHBQKBHR w KQkq e6 77 1");
    setUp("4k2r/8/8/8/8/8/8/R3K3 b Qk - 3 40");
    EXPECT_EQ(writeFen(40), "4k2r/8/8/8/8/8/8/R3K3 b Qk - 3 40");
    setUp("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(writeFen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
}

// Every position of random games from the varied ones, read back through parseFen: the
// same key, clock and board, and the same text again.
TEST(FenWriter, ReadBackGivesThePositionAgain) {
    struct Seen {
        std::string fen;
        Snapshot position;
    };
    std::vector<Seen> seen;
    for (const char* fen : variedPositions()) {
        setUp(fen);
        Lcg rng{std::strlen(fen)};
        randomGame(rng, 40, [&] { seen.push_back({writeFen(), snapshot()}); });
    }
    for (const Seen& s : seen) {
        ASSERT_TRUE(parseFen(s.fen.c_str())) << s.fen;
        const Snapshot back = snapshot();
        EXPECT_EQ(back.hashkey, s.position.hashkey) << s.fen;
        EXPECT_EQ(back.fifty, s.position.fifty) << s.fen;
        EXPECT_EQ(std::memcmp(back.board, s.position.board, sizeof back.board), 0) << s.fen;
        EXPECT_EQ(writeFen(), s.fen);
    }
}

// The strict reading of interface input: each text that the lenient one would take with
// another meaning is refused, naming its wrong field, and leaves the game as it was.
TEST(FenStrict, RefusesEachWrongFieldByName) {
    const struct {
        const char* fen;
        FenField wrong;
    } cases[] = {
        {START_FEN, FenField::None},
        {"4k3/8/8/8/8/8/8/4K3 b", FenField::None},  // the later fields may be left out
        {"4k3/8/8/8/8/8/8/4K3 w - -", FenField::None},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", FenField::None},
        {"r3k2r/8/8/8/8/8/8/R3K2R b qK - 12 40", FenField::None},
        {"hnobk3/8/8/8/8/8/8/HNOBK3 w - - 0 1", FenField::None},
        {"4k3/8/8/8/8/8/4K3 b - - 0 1", FenField::Board},  // seven ranks
        {"4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", FenField::Board},
        {"4k3/8/8/8/9/8/8/4K3 w - - 0 1", FenField::Board},
        {"4k3/8/8/8/8/8/8/4K4 w - - 0 1", FenField::Board},  // nine squares in a rank
        {"4k3/8/8/8/8/8/8/4K2 w - - 0 1", FenField::Board},
        {"4k3/8/8/8/8/8/8/4K2X w - - 0 1", FenField::Board},
        {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", FenField::Board},  // a pawn on the first rank
        {"p3k3/8/8/8/8/8/8/4K3 w - - 0 1", FenField::Board},
        {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", FenField::Board},  // what the set-up itself refuses
        {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", FenField::Board},
        {"", FenField::Board},
        {"4k3/8/8/8/8/8/8/4K3", FenField::Side},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", FenField::Side},
        {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", FenField::Side},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", FenField::Castling},  // no rook at home
        {"r3k2r/8/8/8/8/8/8/R3K2R w KKq - 0 1", FenField::Castling},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KX - 0 1", FenField::Castling},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 1", FenField::EnPassant},  // the wrong rank
        {"4k3/8/8/8/8/8/8/4K3 w - e6 0 1", FenField::EnPassant},     // no pawn passed it
        {"4k3/8/3p4/3pP3/8/8/8/4K3 w - d6 0 1", FenField::EnPassant},  // nor could one
        {"4k3/8/8/3pP3/8/8/8/4K3 w - z9 0 1", FenField::EnPassant},
        {"4k3/8/8/8/8/8/8/4K3 w - - x 1", FenField::Clocks},
        {"4k3/8/8/8/8/8/8/4K3 w - - -5 1", FenField::Clocks},
        {"4k3/8/8/8/8/8/8/4K3 w - - 1234 1", FenField::Clocks},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves", FenField::Clocks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        setUp(BUSY_FEN);
        const Snapshot before = snapshot();
        EXPECT_EQ(setUpStrictFen(c.fen), c.wrong) << fenFieldName(setUpStrictFen(c.fen));
        if (c.wrong != FenField::None) {
            EXPECT_TRUE(snapshot() == before);
            continue;
        }
        EXPECT_EQ(pos.hashkey, keyFromScratch());
        EXPECT_EQ(undoCount, 0);
    }
    ASSERT_EQ(setUpStrictFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"), FenField::None);
    EXPECT_EQ(pos.en_pas, D6);
}

}  // namespace
