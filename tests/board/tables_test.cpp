// SPDX-License-Identifier: GPL-3.0-or-later
// The constant and start-up tables of the board, the position keys and the ordering
// piece-square tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "support/fixtures.h"

namespace {

// The board is 12 by 12 with a border two squares wide, so a1 is 2 * 12 + 2 = 26 and h8 is 117.
// The width lets a nightrider's leap of up to 25 stay inside the arrays: 26 - 25 = 1 and 117 + 25
// = 142, with 143 the last index.
bool isPlaying(int sq) { return sq / 12 >= 2 && sq / 12 <= 9 && sq % 12 >= 2 && sq % 12 <= 9; }

// The whole sequence the four key tables are cut from, read back through pieceKey.
uint64_t k(int i) { return pieceKey[i / NUM_SQUARES][i % NUM_SQUARES]; }

TEST(TablesGeometry, FileRankAndFlip) {
    EXPECT_EQ(fileOf[A1], 0);
    EXPECT_EQ(rankOf[A1], 0);
    EXPECT_EQ(fileOf[H8], 7);
    EXPECT_EQ(rankOf[H8], 7);
    EXPECT_EQ(fileOf[0], -1);
    EXPECT_EQ(rankOf[0], -1);
    EXPECT_EQ(flipSquare[E2], E7);
    EXPECT_EQ(flipSquare[A1], A8);
    // Flipping swaps row r with row 11 - r over the whole array, border included: row 0 becomes
    // row 11, and 11 * 12 = 132. That is why the loop below can ask for a double flip to return
    // every square.
    EXPECT_EQ(flipSquare[0], 132);

    int playing = 0;
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        SCOPED_TRACE(sq);
        EXPECT_EQ(flipSquare[flipSquare[sq]], sq);
        if (isPlaying(sq)) {
            ++playing;
            EXPECT_EQ(square(fileOf[sq], rankOf[sq]), sq);
            EXPECT_EQ(fileOf[flipSquare[sq]], fileOf[sq]);
            EXPECT_EQ(rankOf[flipSquare[sq]], 7 - rankOf[sq]);
        } else {
            EXPECT_EQ(fileOf[sq], -1);
            EXPECT_EQ(rankOf[sq], -1);
        }
    }
    // Without this count, the checks in the loop would say nothing about how many squares were
    // treated as playing ones.
    EXPECT_EQ(playing, 64);
}

// A FEN lists rank 8 first and each rank from the a-file, so index 8 is already a7.
TEST(TablesGeometry, FenSquareOrder) {
    EXPECT_EQ(fenSquare[0], A8);
    EXPECT_EQ(fenSquare[7], H8);
    EXPECT_EQ(fenSquare[8], A7);
    EXPECT_EQ(fenSquare[63], H1);
    std::vector<int> seen(fenSquare.begin(), fenSquare.end());
    std::sort(seen.begin(), seen.end());
    // std::unique only drops equal neighbours, so the squares are sorted first. An unchanged end
    // means that no square occurs twice.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), isPlaying));
}

// The distance is the larger of the file and rank differences: e4 to f6 is one file and two ranks,
// so 2. Square 0 has file and rank -1, which puts it 1 away from a1.
TEST(TablesGeometry, SquareDistanceCountsBorderFilesAsMinusOne) {
    fillSquareDistance();
    EXPECT_EQ(squareDistance[A1][H8], 7);
    EXPECT_EQ(squareDistance[A1][A1], 0);
    EXPECT_EQ(squareDistance[0][A1], 1);
    EXPECT_EQ(squareDistance[E1][E8], 7);
    EXPECT_EQ(squareDistance[E4][F6], 2);
    for (int a = 0; a < NUM_SQUARES; ++a)
        for (int b = 0; b < NUM_SQUARES; ++b) ASSERT_EQ(squareDistance[a][b], squareDistance[b][a]) << a << " " << b;
}

// Each mask holds the rights that remain once its square is touched, 15 being all four. H1 drops
// 8, A1 drops 4, H8 drops 2 and A8 drops 1. The king squares drop both of their side's rights: 11
// & 7 = 3 on E1 and 14 & 13 = 12 on E8.
TEST(TablesGeometry, CastleMaskOnlyOnKingAndRookSquares) {
    fillCastleMask();
    const std::pair<int, int> special[] = {{A1, 11}, {E1, 3}, {H1, 7}, {A8, 14}, {E8, 12}, {H8, 13}};
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        int expected = 15;
        for (auto [s, m] : special)
            if (s == sq) expected = m;
        EXPECT_EQ(castleMask[sq], expected) << sq;
    }
}

TEST(TablesGeometry, PieceValues) {
    // The codes 1 to 12 come in pairs of equal value, one for each colour. The outer codes 0 and
    // 13 are worth nothing.
    const int expected[14] = {0, 100, 100, 600, 600, 300, 300, 500, 500, 900, 900, 10000, 10000, 0};
    for (int c = 0; c < 14; ++c) EXPECT_EQ(pieceValue[c], expected[c]) << c;
}

TEST(TablesKeys, TellingValuesAtTheirIndexes) {
    EXPECT_EQ(k(0), 0x6D5C8E71D8564C0EULL);
    EXPECT_EQ(k(1), 0x2B2F4921F1C754FCULL);
    EXPECT_EQ(k(2), 0xC06F0E9E226869A2ULL);
    EXPECT_EQ(k(3), 0x5E4C3DB911FF8966ULL);
    EXPECT_EQ(k(15), 0x2E0EE6C139EA8C27ULL);
    EXPECT_EQ(sideKey[BLACK], 0xED219F0B230F413DULL);
    EXPECT_EQ(sideKey[WHITE], 0x117445EE53315F7AULL);
    EXPECT_EQ(pieceKey[wP][0], 0xE5FBFDBE3B32E5F3ULL);
    EXPECT_EQ(pieceKey[wP][A1], 0x471185DB190D1E6AULL);
    EXPECT_EQ(pieceKey[bK][143], 0xBE43420E3108AE60ULL);
    // Values between the telling ones; a book written with these keys needs them all.
    EXPECT_EQ(k(4), 0x1B39896A51A8749BULL);
    // These indexes reach into several rows of pieceKey: 145 is row 1, square 1, and 1870 is row
    // 12, square 142, since 12 * 144 + 142 = 1870.
    EXPECT_EQ(k(18), 0x3466E9A083914F64ULL);
    EXPECT_EQ(k(145), 0xB99BCF040786CF50ULL);
    EXPECT_EQ(k(1000), 0x2CFA2F23425329E1ULL);
    EXPECT_EQ(k(1870), 0x0080CD08379CB4F7ULL);
}

// The castling and side keys reuse epKey entries 0 to 17. Those are border squares, which no real
// en-passant square can be: e3, for instance, is 4 * 12 + 6 = 54.
TEST(TablesKeys, FourTablesShareOneSequence) {
    for (int sq = 0; sq < NUM_SQUARES; ++sq) EXPECT_EQ(epKey[sq], pieceKey[OFFBOARD][sq]) << sq;
    for (int f = 0; f < 16; ++f) EXPECT_EQ(castleKey[f], epKey[f]) << f;
    EXPECT_EQ(sideKey[BLACK], epKey[16]);
    EXPECT_EQ(sideKey[WHITE], epKey[17]);

    std::vector<uint64_t> all;
    for (int i = 0; i < NUM_KEYS; ++i) all.push_back(k(i));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "two key values coincide";
}

TEST(TablesKeys, PositionKeys) {
    setUp(START_FEN);
    const uint64_t start = pos.hashkey;
    EXPECT_EQ(start, 2894574451187332974ULL);
    // The key stored by setUp must agree with one computed afresh from the board. The second setUp
    // then shows that nothing of the earlier key is carried over.
    EXPECT_EQ(keyFromScratch(), start);
    setUp(START_FEN);
    EXPECT_EQ(pos.hashkey, start);

    // Only the side differs.
    setUp("rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    // Keys are combined by XOR, so everything the two positions share cancels and only the two
    // side keys are left.
    EXPECT_EQ(pos.hashkey ^ start, sideKey[BLACK] ^ sideKey[WHITE]);

    // No castling right and no en-passant square: epKey[0] and castleKey[0] cancel.
    setUp("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_EQ(pos.hashkey, pieceKey[wK][E1] ^ pieceKey[bK][E8] ^ sideKey[WHITE]);
}

TEST(TablesOrdering, MirroredAndUnmirroredEntries) {
    // Black's pawn reads White's entry on the flipped square: e7 takes the value of e2, which is
    // 10, and e5 that of e4, which is 40.
    EXPECT_EQ(orderPstMiddle[bP][E7], orderPstMiddle[wP][E2]);
    EXPECT_EQ(orderPstMiddle[bP][E7], 10);
    EXPECT_EQ(orderPstMiddle[bP][E5], 40);
    EXPECT_EQ(orderPstMiddle[wP][E5], 40);
    EXPECT_EQ(orderPstEnd[bP][E7], 0);  // White's e2 entry
    EXPECT_EQ(orderPstEnd[wP][E7], 55);

    // The castling step of either king: +100 in the middle game, 5 - 10 in the end game.
    EXPECT_EQ(orderPstMiddle[wK][G1] - orderPstMiddle[wK][E1], 100);
    // Black's king gains the same 100 for its own castling step, so the scores of e8g8 and e1g1
    // match in the middle game.
    EXPECT_EQ(orderPstMiddle[bK][G8] - orderPstMiddle[bK][E8], 100);
    EXPECT_EQ(orderPstEnd[wK][G1] - orderPstEnd[wK][E1], -5);
    // Both kings read the end-game table as it stands: b8 is 10, b1 is 5 for Black too.
    EXPECT_EQ(orderPstEnd[bK][B8], 10);
    // A flipped lookup would have exchanged the values for b8 and b1.
    EXPECT_EQ(orderPstEnd[bK][B1], 5);
    EXPECT_EQ(orderPstMiddle[bR][A8], orderPstMiddle[wR][A1]);
    EXPECT_EQ(orderPstMiddle[bQ][D8], 6);
    // The nightrider is compared on the same square for both colours, unlike the rook just above,
    // whose a8 is matched with a1.
    EXPECT_EQ(orderPstMiddle[bN][B8], orderPstMiddle[wN][B8]);
    EXPECT_EQ(orderPstMiddle[wB][B2], 30);
    EXPECT_EQ(orderPstMiddle[wN][D4], 40);

    // The loop relies on the piece codes running without a gap from wP to bK. Border squares must
    // add nothing to an ordering score in either table.
    for (int c = wP; c <= bK; ++c)
        for (int sq = 0; sq < NUM_SQUARES; ++sq)
            if (!isPlaying(sq)) {
                ASSERT_EQ(orderPstMiddle[c][sq], 0) << c << " " << sq;
                ASSERT_EQ(orderPstEnd[c][sq], 0) << c << " " << sq;
            }
}

}  // namespace
