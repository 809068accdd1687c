// SPDX-License-Identifier: GPL-3.0-or-later
// A legal game longer than the game record holds (1100 plies, a pawn move at least every
// 71, no position twice between them): both engines take every move in both protocols and
// answer with a legal move for the side to move.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/engine_process.h"
#include "support/test_data.h"

namespace {

constexpr int kTimeoutMs = 60000;

std::string longGame() {
    std::string moves = testData("long-game.txt");
    while (!moves.empty() && (moves.back() == '\n' || moves.back() == '\r')) moves.pop_back();
    return moves;
}

std::string engineName(bool strong) { return strong ? "strong" : "classic"; }

TEST(LongGame, UciAnswersWithALegalMove) {
    const std::string moves = longGame();
    ASSERT_GT(moves.size(), 5000u);
    for (const bool strong : {false, true}) {
        SCOPED_TRACE(engineName(strong));
        EngineProcess e(strong ? std::initializer_list<std::string>{"--strong"} : std::initializer_list<std::string>{});
        e.send("uci\n");
        e.readUntil("uciok\n", kTimeoutMs);
        e.send("position startpos moves " + moves + "\ngo depth 2\n");
        bool found = false;
        const std::string out = e.readUntil("bestmove ", kTimeoutMs, &found);
        ASSERT_TRUE(found) << out;
        EXPECT_EQ(out.find("record full"), std::string::npos) << out;
        std::string best = e.readUntil("\n", kTimeoutMs);
        best = best.substr(0, best.find_first_of(" \n"));
        // The engine itself takes the move after the game without a word.
        e.send("position startpos moves " + moves + " " + best + "\nisready\n");
        EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs), "readyok\n") << best;
        e.send("quit\n");
        EXPECT_EQ(e.wait(kTimeoutMs), 0);
    }
}

TEST(LongGame, XboardTakesEveryMoveAndPlays) {
    const std::string moves = longGame();
    for (const bool strong : {false, true}) {
        SCOPED_TRACE(engineName(strong));
        EngineProcess e(strong ? std::initializer_list<std::string>{"--strong"} : std::initializer_list<std::string>{});
        std::string input = "xboard\nprotover 2\nforce\n";
        for (size_t at = 0; at < moves.size();) {
            const size_t end = std::min(moves.find(' ', at), moves.size());
            input += "usermove " + moves.substr(at, end - at) + "\n";
            at = end + 1;
        }
        e.send(input + "ping 1\n");
        bool found = false;
        const std::string out = e.readUntil("pong 1\n", kTimeoutMs, &found);
        ASSERT_TRUE(found) << out;
        EXPECT_EQ(out.find("Illegal"), std::string::npos) << out;
        e.send("sd 2\ngo\n");
        const std::string reply = e.readUntil("move ", kTimeoutMs, &found);
        ASSERT_TRUE(found) << reply;
        std::string move = e.readUntil("\n", kTimeoutMs);
        move.pop_back();
        // The reply is legal: taken back and played again as the opponent's move.
        e.send("force\nundo\nusermove " + move + "\nping 3\n");
        const std::string again = e.readUntil("pong 3\n", kTimeoutMs, &found);
        ASSERT_TRUE(found) << again;
        EXPECT_EQ(again.find("Illegal"), std::string::npos) << again;
        e.send("quit\n");
        EXPECT_EQ(e.wait(kTimeoutMs), 0);
    }
}

}  // namespace
