// SPDX-License-Identifier: GPL-3.0-or-later
// The attack test: pawns, nightrider lines, sliding lines and the king's reach.
#include <gtest/gtest.h>

#include <string>

#include "board/board.h"
#include "notation/notation.h"
#include "support/fixtures.h"

namespace {

struct AttackCase {
    const char* fen;
    int square, by, expected;
};

const AttackCase attackCases[] = {
    // Start position: the nightriders reach the seventh rank over c3, d5 and f3, e5.
    {START_FEN, E7, WHITE, 1},
    {START_FEN, D7, WHITE, 1},
    {START_FEN, E8, WHITE, 0},
    {START_FEN, E6, WHITE, 0},
    {START_FEN, E2, BLACK, 1},
    {START_FEN, D2, BLACK, 1},
    {START_FEN, E1, BLACK, 0},

    // A nightrider on a1 rides b3, c5 to d7; any man on the way closes the line.
    {"7k/8/8/8/8/8/8/N6K w - - 0 1", D7, WHITE, 1},
    {"7k/8/8/8/8/8/8/N6K w - - 0 1", B3, WHITE, 1},
    {"7k/8/8/8/8/1P6/8/N6K w - - 0 1", D7, WHITE, 0},
    {"7k/8/8/8/8/1p6/8/N6K w - - 0 1", D7, WHITE, 0},
    {"7k/8/8/2q5/8/8/8/N6K w - - 0 1", D7, WHITE, 0},
    {"7k/8/8/2N5/8/8/8/N6K w - - 0 1", D7, WHITE, 1},  // the blocker itself is one leap away
    {"7k/8/8/8/8/8/8/N6K w - - 0 1", E8, WHITE, 0},    // the line ends at the border
    {"7k/8/8/8/8/8/8/n6K w - - 0 1", D7, BLACK, 1},
    {"7k/8/8/8/8/8/8/n6K w - - 0 1", D7, WHITE, 0},
    {"7k/8/8/8/8/8/8/n6K w - - 0 1", G4, BLACK, 1},    // the far end of the +14 line
    {"7k/8/8/8/8/8/8/n6K w - - 0 1", C3, BLACK, 0},

    // Pawns take diagonally forward only; en passant plays no part.
    {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", D5, WHITE, 1},
    {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", F5, WHITE, 1},
    {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", E5, WHITE, 0},
    {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", D3, WHITE, 0},
    {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", D4, BLACK, 1},
    {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", F4, BLACK, 1},
    {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", E4, BLACK, 0},
    {"4k3/8/8/4p3/8/8/8/4K3 w - - 0 1", D6, BLACK, 0},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", D5, WHITE, 0},

    // The king reaches one square; a rook behind it does not see past it.
    {"7k/8/8/8/8/8/8/4K3 w - - 0 1", D2, WHITE, 1},
    {"7k/8/8/8/8/8/8/4K3 w - - 0 1", E2, WHITE, 1},
    {"7k/8/8/8/8/8/8/4K3 w - - 0 1", F2, WHITE, 1},
    {"7k/8/8/8/8/8/8/4K3 w - - 0 1", D1, WHITE, 1},
    {"7k/8/8/8/8/8/8/4K3 w - - 0 1", F1, WHITE, 1},
    {"7k/8/8/8/8/8/8/4K3 w - - 0 1", E3, WHITE, 0},
    {"7k/8/8/8/8/4K3/8/4R3 w - - 0 1", E2, WHITE, 1},
    {"7k/8/8/8/8/4K3/8/4R3 w - - 0 1", E5, WHITE, 0},

    // Sliding lines up to the first man of either colour.
    {"R6k/8/8/8/8/8/8/R6K w - - 0 1", A1, WHITE, 1},   // the square's own man is ignored
    {"7k/8/8/8/8/8/8/R6K w - - 0 1", A8, WHITE, 1},
    {"7k/8/8/8/P7/8/8/R6K w - - 0 1", A8, WHITE, 0},
    {"7k/8/8/8/p7/8/8/R6K w - - 0 1", A5, WHITE, 0},
    {"7k/8/8/8/8/8/8/R6K w - - 0 1", B2, WHITE, 0},
    {"7k/8/8/8/8/8/8/B6K w - - 0 1", F6, WHITE, 1},
    {"7k/8/8/8/8/2n5/8/B6K w - - 0 1", F6, WHITE, 0},
    {"7k/8/8/8/8/8/8/B6K w - - 0 1", A2, WHITE, 0},
    {"7k/8/8/8/8/8/8/Q6K w - - 0 1", H8, WHITE, 1},
    {"7k/8/8/8/8/8/8/Q6K w - - 0 1", A7, WHITE, 1},
    {"7k/8/8/8/8/8/8/Q6K w - - 0 1", B3, WHITE, 0},
    {"7k/8/8/8/8/8/1p6/q6K w - - 0 1", H8, BLACK, 0},  // behind a Black pawn
};

TEST(AttackCases, Table) {
    for (const AttackCase& c : attackCases) {
        SCOPED_TRACE(std::string(c.fen) + " square " + std::to_string(c.square) + " by " + std::to_string(c.by));
        setUpIgnoringCheck(c.fen);
        EXPECT_EQ(attacked(c.square, c.by), c.expected);
    }
}

// An enemy man stands attacked exactly when the generator lists a move onto its square:
// the attack test and the generators must agree on every line.
TEST(AttackAgreesWithGeneration, AlongRandomGames) {
    Lcg rng{12345};
    int checked = 0;
    for (const char* fen : variedPositions()) {
        setUp(fen);
        for (int game = 0; game < 8; ++game) {
            randomGame(rng, 80, [&] {
                generateMoves();
                bool reached[NUM_SQUARES] = {};
                for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i)
                    if (!(pos.moveStack[i].move & (MF_EP | MF_CASTLE))) reached[moveTo(pos.moveStack[i].move)] = true;
                const int enemy = colourOf(opponent(pos.side));
                for (int sq = 0; sq < NUM_SQUARES; ++sq) {
                    if (pos.board[sq].colour != enemy) continue;
                    ASSERT_EQ(attacked(sq, pos.side), reached[sq] ? 1 : 0) << sq;
                    ++checked;
                }
            });
        }
    }
    EXPECT_GT(checked, 10000);
}

}  // namespace
