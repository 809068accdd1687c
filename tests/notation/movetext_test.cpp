// SPDX-License-Identifier: GPL-3.0-or-later
// Coordinate move text: moveToText, parseMove and userMove, and the game-record limit.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "notation/notation.h"
#include "support/fixtures.h"

namespace {

// Drives the coordinate-text functions through helpers that capture what they print, so a test
// checks the return value, the message and the resulting position together. Table cases set up a
// FEN, feed one text and compare snapshots: a refused text must leave the position as it was, a
// played one must leave one undo record. Two broader tests then read back the text of legal moves
// met in random games, and fill the game record to its limit. Code that takes a parsed move back
// sets pos.ply to 1 first, because a game move leaves it at 0.
struct Parsed {
    int index;
    int promoted;
    std::string output;
};

Parsed parse(const char* text) {
    // -2 is neither a move index nor the -1 of a refusal, so a parseMove that left promoted
    // unwritten would show up, even on a refused text.
    Parsed p{-2, -2, ""};
    p.output = captureStdout([&] { p.index = parseMove(text, p.promoted); });
    return p;
}

std::string typed(const char* text) {
    return captureStdout([&] { userMove(text); });
}

// The position after `m` is made as a game move from the current one; the current
// position is left as it was.
Snapshot afterGameMove(Move m) {
    makeMove(m);
    // A played game move is expected to leave pos.ply at 0, so the snapshot is taken with that
    // value to be comparable with the one after parseMove.
    pos.ply = 0;
    const Snapshot s = snapshot();
    // Puts back the ply that the line above cleared, so that takeBack undoes the move from one ply
    // deep and ends at the starting state.
    pos.ply = 1;
    takeBack();
    return s;
}

// Castling and en passant print just their two squares, a promotion adds one lower-case letter,
// and the MF_PROMO_N promotion is written with h. The move code 0 gives an empty text.
TEST(MoveTextToText, Formats) {
    EXPECT_STREQ(moveToText(makeMoveCode(G7, G8, MF_PROMOTE | MF_PROMO_Q)), "g7g8q");
    EXPECT_STREQ(moveToText(makeMoveCode(B7, C8, MF_PROMOTE | MF_PROMO_R)), "b7c8r");
    EXPECT_STREQ(moveToText(makeMoveCode(A2, A1, MF_PROMOTE | MF_PROMO_B)), "a2a1b");
    EXPECT_STREQ(moveToText(makeMoveCode(H7, H8, MF_PROMOTE | MF_PROMO_N)), "h7h8h");
    EXPECT_STREQ(moveToText(makeMoveCode(E1, G1, MF_CASTLE)), "e1g1");
    EXPECT_STREQ(moveToText(makeMoveCode(E5, D6, MF_CAPTURE | MF_EP)), "e5d6");
    EXPECT_STREQ(moveToText(makeMoveCode(A1, H8, MF_CAPTURE)), "a1h8");
    EXPECT_STREQ(moveToText(makeMoveCode(E2, E4, MF_DOUBLE)), "e2e4");
    EXPECT_STREQ(moveToText(0), "");
}

TEST(MoveTextParse, PlaysTheMatchedMove) {
    for (const char* text : {"e2e4", "e2e4x"}) {
        SCOPED_TRACE(text);
        setUp(START_FEN);
        // The move and its expected position are worked out before parsing, since parse changes
        // the position they start from. The text e2e4x shows that a fifth character is ignored
        // when the move is no promotion.
        const Move m = legalMove("e2e4");
        const Snapshot expected = afterGameMove(m);
        const Parsed p = parse(text);
        ASSERT_GE(p.index, 0);
        EXPECT_EQ(pos.moveStack[p.index].move, m);
        EXPECT_EQ(p.promoted, 0);
        EXPECT_EQ(p.output, "");
        EXPECT_TRUE(snapshot() == expected);
        EXPECT_EQ(undoCount, 1);
        EXPECT_EQ(pos.ply, 0);
    }
}

TEST(MoveTextParse, Cases) {
    const char* const PROMOTE = "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
    const char* const CASTLE = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const struct {
        const char* fen;
        const char* text;
        bool played;
        int promoted;
        const char* output;
        int square, piece;  // what stands there after a played move
    } cases[] = {
        {START_FEN, "e2e5", false, 0, "", 0, 0},
        {START_FEN, "e1e2", false, 0, "", 0, 0},
        {START_FEN, "i2i4", false, 0, "\nILLEGAL PARSE : i2i4", 0, 0},
        {START_FEN, "e9e7", false, 0, "\nILLEGAL PARSE : e9e7", 0, 0},
        {START_FEN, "E2E4", false, 0, "\nILLEGAL PARSE : E2E4", 0, 0},
        {START_FEN, "e2", false, 0, "\nILLEGAL PARSE : e2", 0, 0},
        {PROMOTE, "b7b8h", true, 1, "", B8, wN},
        {PROMOTE, "b7b8q", true, 1, "", B8, wQ},
        {PROMOTE, "b7b8r", true, 1, "", B8, wR},
        {PROMOTE, "b7b8b", true, 1, "", B8, wB},
        {PROMOTE, "b7b8n", false, 0, "", 0, 0},
        {PROMOTE, "b7b8", false, 0, "", 0, 0},
        {PROMOTE, "b7b8Q", false, 0, "", 0, 0},
        {PROMOTE, "b7b8H", false, 0, "", 0, 0},
        {CASTLE, "e1g1", true, 0, "", F1, wR},
        {CASTLE, "e1c1", true, 0, "", D1, wR},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", true, 0, "", D8, bR},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true, 0, "", D5, EMPTY},
        // Pinned men: the move is found, made, found illegal and taken back.
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", false, 0, "\nillegal move!", 0, 0},
        {"4k3/8/8/6n1/8/5B2/8/4K3 w - - 0 1", "f3e4", false, 0, "\nillegal move!", 0, 0},
        {"4k3/K1P4r/8/8/8/8/8/8 w - - 0 1", "c7c8q", false, 0, "\nillegal move!", 0, 0},
    };
    // Three kinds of refusal are told apart: malformed squares print ILLEGAL PARSE, well-formed
    // text that matches no move prints nothing, and a matched move that exposes the king prints
    // illegal move. In the f3e4 case the rider on g5 reaches e1 by way of f3, so the bishop may
    // not leave. The c7c8q case expects promoted 0 although its text has a promotion letter.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.text);
        setUp(c.fen);
        const Snapshot before = snapshot();
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.output, c.output);
        EXPECT_EQ(p.promoted, c.promoted);
        if (!c.played) {
            EXPECT_EQ(p.index, -1);
            EXPECT_TRUE(snapshot() == before);
            continue;
        }
        ASSERT_GE(p.index, 0);
        // promoted doubles as the count of extra characters: b7b8h compares 4 + 1 = 5 characters,
        // e1g1 compares 4 + 0 = 4.
        EXPECT_STREQ(moveToText(pos.moveStack[p.index].move), std::string(c.text, 4 + c.promoted).c_str());
        // For castling the square checked is the rook's new one, and for en passant it is d5,
        // where the captured pawn stood; these are the side effects that the from and to squares
        // don't show.
        EXPECT_EQ(pos.board[c.square].piece, c.piece);
        EXPECT_EQ(pos.side, opponent(before.side));
        EXPECT_EQ(undoCount, 1);
        // The key kept up to date by the move must equal one computed afresh from the board.
        EXPECT_EQ(pos.hashkey, keyFromScratch());
    }
}

TEST(MoveTextUserMove, Messages) {
    const struct {
        const char* fen;
        const char* text;
        const char* output;
        bool played;
    } cases[] = {
        {START_FEN, "e2e4", "", true},
        {START_FEN, "e2e4 ", "", true},
        {START_FEN, "e2e5", "\nnot understoode2e5", false},
        {START_FEN, "i2i4", "\nno pv move", false},
        {START_FEN, "e9e7", "\nno pv move", false},
        {START_FEN, "e2", "\nno pv move", false},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8h", "", true},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8 ", "\nnot understoodb7b8 ", false},
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", "\nillegal move!\nnot understoode2d3", false},
    };
    // userMove puts the text straight after its message with no separator, hence not
    // understoode2e5. The trailing space is harmless in "e2e4 " but stands in the promotion
    // letter's place in "b7b8 ", which is refused. For the pinned bishop parseMove's own message
    // comes first.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " [" + c.text + "]");
        setUp(c.fen);
        const Snapshot before = snapshot();
        EXPECT_EQ(typed(c.text), c.output);
        EXPECT_EQ(undoCount, c.played ? 1 : 0);
        if (!c.played) {
            EXPECT_TRUE(snapshot() == before);
        }
    }
}

// Every legal move's own text plays exactly that move.
TEST(MoveTextParse, EveryLegalMoveReadsBackAsItself) {
    Lcg rng{99};
    int checked = 0;
    // One capture surrounds the whole run, so a message printed for any of the moves fails the
    // test at the end. An ASSERT inside a lambda leaves just that lambda.
    const std::string output = captureStdout([&] {
        for (const char* fen : variedPositions()) {
            setUp(fen);
            for (int game = 0; game < 4; ++game) {
                randomGame(rng, 60, [&] {
                    const Snapshot here = snapshot();
                    for (Move m : legalMoves()) {
                        const std::string text = moveToText(m);
                        int promoted = -1;
                        const int index = parseMove(text.c_str(), promoted);
                        ASSERT_GE(index, 0) << text;
                        ASSERT_EQ(pos.moveStack[index].move, m) << text;
                        ASSERT_EQ(promoted, (m & MF_PROMOTE) ? 1 : 0) << text;
                        // parseMove has really played the move, so it must be undone before the
                        // next one is tried from the same position.
                        pos.ply = 1;
                        takeBack();
                        ASSERT_TRUE(snapshot() == here) << text;
                        ++checked;
                    }
                });
            }
        }
    });
    EXPECT_EQ(output, "");
    // Guards against passing with hardly any moves tried, for example if the random games ended at
    // once.
    EXPECT_GT(checked, 5000);
}

// A long game neither piles its move lists up on the move stack nor runs past the game
// record: at the limit the record drops what comes before the last capture or pawn move
// (at most half of it stays), so the game goes on and the kept moves still take back.
TEST(MoveTextGameRecord, LongGameMakesRoomAtTheLimit) {
    const char* const shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    const struct {
        const char* lastMove;  // White's last move before the limit, instead of the shuffle's
        int kept;              // records after the next move
    } cases[] = {{nullptr, GAME_RECORD_LIMIT / 2 + 1}, {"a2a3", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastMove ? c.lastMove : "nightriders only");
        setUp(START_FEN);
        std::string output = captureStdout([&] {
            // Four plies of the shuffle bring the men back to their starting squares, so n % 4
            // picks a playable move for as long as needed.
            for (int n = 0; n < GAME_RECORD_LIMIT; ++n) {
                int promoted = 0;
                const bool last = n == GAME_RECORD_LIMIT - 1 && c.lastMove;
                ASSERT_GE(parseMove(last ? c.lastMove : shuffle[n % 4], promoted), 0) << "move " << n;
                ASSERT_EQ(pos.ply, 0);
                // Looks at where the list for ply 1 starts: if each game move left its list
                // behind, this start would climb past 64 within a few moves.
                ASSERT_LT(pos.firstMove[1], 64);
            }
        });
        EXPECT_EQ(output, "");
        // Also stops the case if the loop above broke off early, since its ASSERTs end only the
        // lambda.
        ASSERT_EQ(undoCount, GAME_RECORD_LIMIT);
        ASSERT_GE(UNDO_LIST_SIZE - GAME_RECORD_LIMIT, 32);

        // This move is the one that finds the record full. Moves are numbered from 0, so its
        // number is GAME_RECORD_LIMIT and the shuffle goes on in phase.
        const Parsed p = parse(shuffle[GAME_RECORD_LIMIT % 4]);
        EXPECT_GE(p.index, 0);
        EXPECT_EQ(p.output, "");
        EXPECT_EQ(undoCount, c.kept);
        // Kept and dropped plies must add up to the moves played: with a2a3 last, 1 is kept and
        // GAME_RECORD_LIMIT are dropped.
        EXPECT_EQ(undoCount + droppedGamePlies, GAME_RECORD_LIMIT + 1);
        const Snapshot now = snapshot();
        while (undoCount > 0) {
            takeBack();
            EXPECT_EQ(pos.hashkey, keyFromScratch());
        }
        // The loop above takes moves back without raising pos.ply first, so the ply is settled
        // here before parsing resumes.
        settleGamePly();
        // Replays exactly the kept moves, by their original numbers: with kept 1 the loop runs
        // once, for n equal to GAME_RECORD_LIMIT. Ending on the same snapshot shows that unwinding
        // reached the true position at the cut.
        for (int n = GAME_RECORD_LIMIT + 1 - c.kept; n <= GAME_RECORD_LIMIT; ++n) {
            const bool last = n == GAME_RECORD_LIMIT - 1 && c.lastMove;
            ASSERT_GE(parse(last ? c.lastMove : shuffle[n % 4]).index, 0) << "move " << n;
        }
        EXPECT_TRUE(snapshot() == now);
    }
}

}  // namespace
