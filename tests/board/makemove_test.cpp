// SPDX-License-Identifier: GPL-3.0-or-later
// makeMove and takeBack: every field they change, the incremental key, and the exact
// restoration of the position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "support/fixtures.h"

namespace {

// The invariants that set-up establishes and every move must keep; the first one broken,
// or nullptr when they all hold.
const char* brokenInvariant() {
    // Counts every man that is not a pawn, the kings included, so two bare kings already make 2.
    int majors = 0;
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        const Cell c = pos.board[sq];
        const bool man = c.piece != OFFBOARD && c.piece != EMPTY;
        // The board array has border cells around the squares. A cell must be OFFBOARD exactly
        // where fileOf is negative, so a move that writes over the border or leaves a border mark
        // inside is caught.
        if ((c.piece == OFFBOARD) != (fileOf[sq] < 0)) return "border cells";
        // An empty cell holds EMPTY in both fields; a move that clears only the piece leaves a
        // stale colour behind.
        if (c.piece == EMPTY && c.colour != EMPTY) return "colour of an empty cell";
        // Odd piece codes are White's and even ones Black's, so the colour field must agree with
        // the code's lowest bit.
        if (man && c.colour != (c.piece % 2 ? WHITE_COLOUR : BLACK_COLOUR)) return "colour of a man";
        // Slots count from 1 and 0 means no man, so an occupied square must have a slot and an
        // empty one must not. The next test follows that slot back to the same square.
        if (man != (pos.pieceIndex[sq] != 0)) return "pieceIndex";
        if (man && pos.pieceList[pos.pieceIndex[sq]] != sq) return "pieceList";
        if (man && c.piece > bP) ++majors;
    }
    // The other direction, from slot to square, with holes skipped. It catches a captured man's
    // slot that still names its old square: the capturer stands there with a different slot
    // number.
    for (int i = 1; i <= pos.pieceCount; ++i)
        if (pos.pieceList[i] && pos.pieceIndex[pos.pieceList[i]] != i) return "slot of a man";
    if (majors != pos.majors) return "majors";
    if (pos.board[pos.kingSq[WHITE]].piece != wK || pos.board[pos.kingSq[BLACK]].piece != bK) return "kingSq";
    // makeMove updates these values step by step; here they are worked out again from the whole
    // board, so a forgotten or doubled update shows at once.
    if (pos.hashkey != keyFromScratch()) return "hashkey";
    if (pos.pawnKey != pawnKeyFromScratch()) return "pawnKey";
    if (pos.occupied != occupiedFromScratch()) return "occupied";
    for (int p = 0; p < 14; ++p)
        if (pos.pieceSet[p] != pieceSetFromScratch(p)) return "pieceSet";
    return nullptr;
}

// A macro rather than a function, so that a failure is reported at the line of the test that used
// it. The second call runs only on failure, to add the name to the message.
#define EXPECT_INVARIANTS() EXPECT_EQ(brokenInvariant(), nullptr) << brokenInvariant()

TEST(MakeMoveDoubleStep, FieldsRecordAndTakeBack) {
    setUp(START_FEN);
    const Snapshot before = snapshot();
    const uint64_t key = pos.hashkey;
    const Move m = generatedMove("e2e4");
    EXPECT_EQ(m, makeMoveCode(E2, E4, MF_DOUBLE));
    EXPECT_EQ(makeMove(m), 0);
    // The en passant square is the one passed over, not the one the pawn stands on.
    EXPECT_EQ(pos.en_pas, E3);
    EXPECT_EQ(pos.fifty, 0);
    EXPECT_EQ(pos.castleFlags, 15);
    EXPECT_EQ(pos.side, BLACK);
    EXPECT_EQ(pos.ply, 1);
    EXPECT_EQ(undoCount, 1);
    EXPECT_EQ(pos.board[E4].piece, wP);
    EXPECT_EQ(pos.board[E2].piece, EMPTY);
    EXPECT_EQ(pos.pieceIndex[E4], 13);  // e2's slot moves with the pawn
    EXPECT_EQ(pos.pieceList[13], E4);
    EXPECT_EQ(pos.pieceIndex[E2], 0);
    EXPECT_INVARIANTS();
    // A fixed value pins the hash numbers themselves. The invariants compare two results made from
    // the same numbers, and would still agree if those numbers changed.
    EXPECT_EQ(pos.hashkey, 8427812281991482833ULL);

    // The record holds the state before the move: no en passant square, the old key, all castling
    // rights. A quiet move stores an empty cell and slot 0 as its capture.
    const UndoRecord& r = undoList[0];
    EXPECT_EQ(r.move, m);
    EXPECT_EQ(r.en_pas, 0);
    EXPECT_EQ(r.hashkey, key);
    EXPECT_EQ(r.captured.colour, EMPTY);
    EXPECT_EQ(r.captured.piece, EMPTY);
    EXPECT_EQ(r.castleFlags, 15);
    EXPECT_EQ(r.capturedSlot, 0);
    EXPECT_EQ(r.fifty, 0);

    takeBack();
    EXPECT_TRUE(snapshot() == before);
}

// Each right is one bit, as the cases show: 8 and 4 are White's king and queen side, 2 and 1
// Black's. The squares left and entered both count: h1h5 loses only 8 and leaves 7, while h1h8
// also takes Black's rook and leaves 15 - 8 - 2 = 5.
TEST(MakeMoveCastleRights, MasksOfBothSquares) {
    const struct {
        const char* fen;
        const char* move;
        int flags;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1e2", 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h5", 7},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 10},  // takes the a8 rook too
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", 5},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8d8", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8a1", 10},
        {"r3k2r/8/8/8/8/6n1/8/R3K2R b KQkq - 0 1", "g3h1", 7},  // a nightrider takes on h1
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1b1", 11},
        {"r3k2r/8/8/8/8/8/P7/R3K2R w KQkq - 0 1", "a2a3", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        setUp(c.fen);
        const Snapshot before = snapshot();
        makeMove(generatedMove(c.move));
        EXPECT_EQ(pos.castleFlags, c.flags);
        EXPECT_INVARIANTS();
        takeBack();
        EXPECT_TRUE(snapshot() == before);
    }
}

TEST(MakeMoveCastling, RookMovesAndKeepsItsSlot) {
    const struct {
        const char* fen;
        const char* move;
        int kingTo, rookFrom, rookTo;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", G1, H1, F1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", C1, A1, D1},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", G8, H8, F8},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", C8, A8, D8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        setUp(c.fen);
        const int s = pos.side;
        const Snapshot before = snapshot();
        // Both slots are read before the move, because afterwards the old squares no longer lead
        // to them.
        const int rookSlot = pos.pieceIndex[c.rookFrom];
        const int kingSlot = pos.pieceIndex[pos.kingSq[s]];
        const Move m = generatedMove(c.move);
        // The squares lie in the low 16 bits and the flags above them, so this proves that
        // castling carries its own flag and no other.
        EXPECT_EQ(m & ~0xFFFF, MF_CASTLE);
        EXPECT_EQ(makeMove(m), 0);
        EXPECT_EQ(pos.kingSq[s], c.kingTo);
        // WHITE is the nonzero side, so `s` picks the rook's colour directly.
        EXPECT_EQ(pos.board[c.rookTo].piece, s ? wR : bR);
        EXPECT_EQ(pos.board[c.rookTo].colour, colourOf(s));
        EXPECT_EQ(pos.board[c.rookFrom].piece, EMPTY);
        EXPECT_EQ(pos.pieceIndex[c.rookTo], rookSlot);
        EXPECT_EQ(pos.pieceList[rookSlot], c.rookTo);
        EXPECT_EQ(pos.pieceIndex[c.rookFrom], 0);
        EXPECT_EQ(pos.pieceList[kingSlot], c.kingTo);
        // Castling is neither a pawn move nor a capture, so it adds to the count.
        EXPECT_EQ(pos.fifty, 1);
        EXPECT_INVARIANTS();
        takeBack();
        EXPECT_TRUE(snapshot() == before);
    }
}

// Every case starts from a count of 10: a quiet move by a piece, castling included, gives 11,
// while a pawn move or any capture gives 0.
TEST(MakeMoveFifty, PawnMovesAndCapturesReset) {
    const struct {
        const char* fen;
        const char* move;
        int fifty;
    } cases[] = {
        {"r3k2r/p7/8/8/8/2p5/P7/RN2K2R w KQkq - 10 1", "a2a3", 0},
        {"r3k2r/p7/8/8/8/2p5/P7/RN2K2R b KQkq - 10 1", "a7a6", 0},
        {"r3k2r/p7/8/8/8/2p5/P7/RN2K2R w KQkq - 10 1", "b1d2", 11},
        {"r3k2r/p7/8/8/8/2p5/P7/RN2K2R w KQkq - 10 1", "b1c3", 0},
        {"r3k2r/p7/8/8/8/2p5/P7/RN2K2R w KQkq - 10 1", "e1g1", 11},
        {"r3k2r/p7/8/8/8/2p5/P7/RN2K2R b KQkq - 10 1", "h8h1", 0},
        {"r3k2r/p7/8/8/8/2p5/P7/RN2K2R b KQkq - 10 1", "e8d7", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        setUp(c.fen);
        // Stops the test if set-up did not take the count from the FEN, since a reset to 0 would
        // otherwise prove nothing.
        ASSERT_EQ(pos.fifty, 10);
        makeMove(generatedMove(c.move));
        EXPECT_EQ(pos.fifty, c.fifty);
        takeBack();
        EXPECT_EQ(pos.fifty, 10);
    }
}

// White's figure is the pawn's 90 plus the gain of the promotion: 90 + 810 = 900 for a queen, 90 +
// 540 = 630 for a nightrider. Kings add nothing to material but count as majors, so king, king and
// rook make 3; a new piece brings 4 unless it takes the rook on the way.
TEST(MakeMovePromotion, PieceMaterialAndMajors) {
    const struct {
        const char* move;
        int piece, whiteMaterial, blackMaterial, majors;
    } cases[] = {
        {"e7d8q", wQ, 90 + 810, 0, 3},
        {"e7d8r", wR, 90 + 410, 0, 3},
        {"e7d8b", wB, 90 + 235, 0, 3},
        {"e7d8h", wN, 90 + 540, 0, 3},  // the rook goes, a nightrider comes
        {"e7e8h", wN, 90 + 540, 500, 4},
        {"e7e8q", wQ, 90 + 810, 500, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        setUp("3r2k1/4P3/8/8/8/8/8/4K3 w - - 0 1");
        ASSERT_EQ(pos.majors, 3);
        const Snapshot before = snapshot();
        // The target comes from the third and fourth characters: for "e7d8q" these are file 3 and
        // rank 7, counted from 0, which is d8.
        const int to = square(c.move[2] - 'a', c.move[3] - '1');
        const int slot = pos.pieceIndex[E7];
        makeMove(generatedMove(c.move));
        EXPECT_EQ(pos.board[to].piece, c.piece);
        EXPECT_EQ(pos.board[to].colour, WHITE_COLOUR);
        // The new piece takes over the pawn's slot; no slot is added for it.
        EXPECT_EQ(pos.pieceIndex[to], slot);
        EXPECT_EQ(pos.material[WHITE], c.whiteMaterial);
        EXPECT_EQ(pos.material[BLACK], c.blackMaterial);
        EXPECT_EQ(pos.majors, c.majors);
        EXPECT_EQ(pos.fifty, 0);
        EXPECT_INVARIANTS();
        takeBack();
        EXPECT_TRUE(snapshot() == before);
        EXPECT_EQ(pos.board[E7].piece, wP);
    }

    // The same for Black, promoting with a capture on a1: 90 becomes 630, White's 500 becomes 0,
    // and majors stay at 3 because a rook leaves as a nightrider arrives.
    setUp("4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1");
    const Snapshot before = snapshot();
    makeMove(generatedMove("b2a1h"));
    EXPECT_EQ(pos.board[A1].piece, bN);
    EXPECT_EQ(pos.board[A1].colour, BLACK_COLOUR);
    EXPECT_EQ(pos.material[BLACK], 630);
    EXPECT_EQ(pos.material[WHITE], 0);
    EXPECT_EQ(pos.majors, 3);
    EXPECT_INVARIANTS();
    takeBack();
    EXPECT_TRUE(snapshot() == before);
}

TEST(MakeMoveEnPassant, CapturedPawnLeavesAndReturnsToItsSlot) {
    const struct {
        const char* fen;
        const char* move;
        int victim, to, mover;
    } cases[] = {
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", D5, D6, WHITE},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4e3", E4, E3, BLACK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        setUp(c.fen);
        const Snapshot before = snapshot();
        // The captured pawn does not stand on the target square, so its slot has to be looked up
        // on its own square before the move.
        const int victimSlot = pos.pieceIndex[c.victim];
        ASSERT_NE(victimSlot, 0);
        const Move m = generatedMove(c.move);
        EXPECT_EQ(m & ~0xFFFF, MF_CAPTURE | MF_EP);
        EXPECT_EQ(makeMove(m), 0);
        EXPECT_EQ(pos.board[c.victim].piece, EMPTY);
        EXPECT_EQ(pos.pieceIndex[c.victim], 0);
        // The slot becomes a hole; the men in later slots do not move up.
        EXPECT_EQ(pos.pieceList[victimSlot], 0);
        EXPECT_EQ(pos.board[c.to].piece, c.mover == WHITE ? wP : bP);
        EXPECT_EQ(pos.material[opponent(c.mover)], 0);
        EXPECT_EQ(pos.material[c.mover], 90);
        EXPECT_EQ(pos.majors, 2);
        EXPECT_EQ(pos.fifty, 0);
        EXPECT_EQ(undoList[0].capturedSlot, victimSlot);
        // The captured cell is that of the target square, which was empty. Only the slot in the
        // record tells which pawn was taken, and takeBack must still bring it back.
        EXPECT_EQ(undoList[0].captured.piece, EMPTY);
        EXPECT_INVARIANTS();
        takeBack();
        EXPECT_TRUE(snapshot() == before);
        EXPECT_EQ(pos.pieceList[victimSlot], c.victim);
    }
}

TEST(MakeMoveCapture, MaterialMajorsAndHole) {
    setUp("4k3/8/8/8/8/2r5/8/1N2K3 w - - 0 1");
    const Snapshot before = snapshot();
    const int slot = pos.pieceIndex[C3];
    makeMove(generatedMove("b1c3"));
    EXPECT_EQ(pos.material[BLACK], 0);
    EXPECT_EQ(pos.material[WHITE], 630);
    // The two kings, the rook and the nightrider made 4 before the capture.
    EXPECT_EQ(pos.majors, 3);
    EXPECT_EQ(pos.pieceList[slot], 0);  // a hole; pieceCount stays
    // The count is the reach of the slots in use, not the number of men. Leaving it alone lets
    // takeBack put the rook back into its own slot without disturbing another.
    EXPECT_EQ(pos.pieceCount, before.pieceCount);
    EXPECT_EQ(undoList[0].captured.piece, bR);
    EXPECT_EQ(undoList[0].capturedSlot, slot);
    EXPECT_INVARIANTS();
    takeBack();
    EXPECT_TRUE(snapshot() == before);
}

// makeMove answers 1 when the mover's own king is left attacked, but it plays the move all the
// same. The caller must take it back in either case, which is why ply and undoCount are 1 for
// every row here.
TEST(MakeMoveLegality, KingLeftAttackedAnswersOne) {
    const struct {
        const char* fen;
        const char* move;
        int result;
    } cases[] = {
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", 1},   // pinned on the file
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e1d1", 0},
        {"4k3/8/8/6n1/8/5B2/8/4K3 w - - 0 1", "f3e4", 1},   // pinned along a leap line
        {"4k3/8/8/3n4/8/8/8/4K3 w - - 0 1", "e1f1", 1},     // onto the nightrider's line
        {"4k3/8/8/3n4/8/8/8/4K3 w - - 0 1", "e1d1", 0},
        {"8/8/8/KPp4r/8/8/8/6k1 w - c6 0 1", "b5c6", 1},   // en passant uncovers the king
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1d2", 0},     // taking the checker
        {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", "e1f2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        setUp(c.fen);
        const Snapshot before = snapshot();
        EXPECT_EQ(makeMove(generatedMove(c.move)), c.result);
        EXPECT_EQ(pos.ply, 1);
        EXPECT_EQ(undoCount, 1);
        takeBack();
        EXPECT_TRUE(snapshot() == before);
    }
}

// Random legal games: after every move tried the key equals the key from scratch and
// the invariants hold; every take back restores the position bit for bit.
TEST(MakeMoveRandomGames, KeysInvariantsAndExactTakeBack) {
    // A fixed seed plays the same games on every run, so a failure can be repeated.
    Lcg rng{20240601};
    int games = 0, tried = 0;
    for (const char* fen : variedPositions()) {
        for (int game = 0; game < 50; ++game, ++games) {
            setUp(fen);
            std::vector<Snapshot> path;
            for (int ply = 0; ply < 24; ++ply) {
                const Snapshot here = snapshot();
                generateMoves();
                std::vector<Move> moves, legal;
                // Copied out of the move stack before any move is tried, so the loop does not
                // depend on the stack staying untouched.
                for (int i = pos.firstMove[0]; i < pos.firstMove[1]; ++i) moves.push_back(pos.moveStack[i].move);
                for (Move m : moves) {
                    // Illegal moves are checked and taken back like the others, since a search
                    // plays them too before it learns the answer; only the legal ones may carry
                    // the game on.
                    if (!makeMove(m)) legal.push_back(m);
                    // Quiet moves touch two squares; the full check is kept for the rest.
                    const char* broken = (m & ~0xFFFF) ? brokenInvariant()
                                         : pos.hashkey != keyFromScratch() ? "hashkey"
                                                                           : nullptr;
                    ASSERT_EQ(broken, nullptr) << broken << " after " << moveToText(m) << " at ply " << ply;
                    takeBack();
                    ASSERT_TRUE(snapshot() == here) << moveToText(m) << " at ply " << ply;
                    ++tried;
                }
                // Mate or stalemate: the game ends early, and the moves made so far are still
                // unwound below.
                if (legal.empty()) break;
                // The position before the move goes on the path, so the last entry is always what
                // the next takeBack must restore.
                path.push_back(here);
                makeMove(legal[rng.below(static_cast<int>(legal.size()))]);
                pos.ply = 0;  // a game move: the next list starts at the bottom again
                ASSERT_EQ(brokenInvariant(), nullptr) << brokenInvariant() << " at ply " << ply;
            }
            while (!path.empty()) {
                // The game moves above reset ply to 0, but takeBack steps it down by one. Raising
                // it first brings it back to 0, the value at which the snapshots were taken.
                pos.ply = 1;
                takeBack();
                ASSERT_TRUE(snapshot() == path.back()) << "taking back to ply " << path.size() - 1;
                path.pop_back();
            }
        }
    }
    // Fifty games from each starting position, so 300 means six positions; a change to
    // variedPositions must change this number too.
    EXPECT_EQ(games, 300);
    // A floor on the work done, so that the test cannot pass because the move lists came out
    // empty.
    EXPECT_GT(tried, 100000) << tried;
}

}  // namespace

// With the king not attacked before the move, the entry that looks only along the line
// through the square left answers as the full test does, and leaves the same position,
// for every pseudo-legal move of random games (pins along lines and nightrider lines,
// en passant, castling and king moves among them).
TEST(MakeMoveOutOfCheck, AgreesWithTheFullTest) {
    Lcg rng{77};
    int tried = 0, illegal = 0;
    for (const char* fen : variedPositions()) {
        setUp(fen);
        for (int game = 0; game < 20; ++game) {
            randomGame(rng, 60, [&] {
                // The shorter test holds only when the king was not attacked before the move, so
                // positions in check are passed over, not counted as failures.
                if (inCheck(pos.side)) return;
                generateMoves();
                std::vector<Move> moves;
                // The list is found through pos.ply rather than at index 0, so it is right at
                // whatever ply the random game stands.
                for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i)
                    moves.push_back(pos.moveStack[i].move);
                for (Move m : moves) {
                    const int full = makeMove(m);
                    // Taken after the full version even when the move is illegal: both entries
                    // must leave the same position, not just give the same answer.
                    const Snapshot after = snapshot();
                    takeBack();
                    ASSERT_EQ(makeMoveOutOfCheck(m), full) << moveToText(m);
                    ASSERT_TRUE(snapshot() == after) << moveToText(m);
                    takeBack();
                    ++tried;
                    // The answer is 1 for an illegal move and 0 for a legal one, so the sum counts
                    // the illegal ones.
                    illegal += full;
                }
            });
        }
    }
    EXPECT_GT(tried, 50000);
    // Illegal moves are where the two tests could differ, so the run must meet enough of them for
    // the agreement to mean something.
    EXPECT_GT(illegal, 1000);
}
