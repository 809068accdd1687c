// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's XBoard dialogue through pipes: the features, moves and refusals,
// pings, take-backs, analysis, results, and the end of input or "quit" mid-search.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/engine_process.h"

namespace {

constexpr int kTimeoutMs = 60000;

const std::string kFeatures =
    "feature myname=\"Vorn strong\" variants=\"fairy\" setboard=1 usermove=1 ping=1 san=0 analyze=1 colors=0 "
    "sigint=0 sigterm=0 reuse=1 playother=1 time=1 draw=0 memory=1 smp=1 option=\"Skill Level -spin 20 0 20\" "
    "option=\"Move Overhead -spin 30 0 5000\" option=\"EvalFile -file <built-in>\" option=\"UseNNUE -check 1\" "
    "done=1\n";

const std::regex kThinking("[0-9]+ -?[0-9]+ [0-9]+ [0-9]+( [a-h][1-8][a-h][1-8][qrbh]?)+\n");

void start(EngineProcess& e) {
    e.send("xboard\nprotover 2\n");
    ASSERT_EQ(e.readUntil("done=1\n", kTimeoutMs), kFeatures);
}

std::string untilMove(EngineProcess& e) {
    bool found = false;
    std::string out = e.readUntil("move ", kTimeoutMs, &found);
    EXPECT_TRUE(found) << out;
    return out + e.readUntil("\n", kTimeoutMs);
}

TEST(StrongXboard, FeaturesPingRefusalsAndUndo) {
    const RunResult r = runEngine(
        std::string("xboard\nprotover 2\naccepted usermove\nnew\nforce\nusermove e2e5\nusermove e2e4\nusermove zz\n"
        "ping 3\nundo\nusermove e7e5\nusermove e2e4\nremove\nusermove e2e4\nvariant normal\nfrobnicate\n"
        "setboard 8/8/8/8/8/8/8/8 w - - 0 1\noption EvalFile=no such dir/net.nnue\noption UseNNUE=2\n"
        "ping 4\noption Colour=red\noption Skill Level=x\n") +
            std::string("ping\0 6\n", 8) + "quit\nping 5\n",
        {"--strong"});
    EXPECT_EQ(r.output, kFeatures +
                            "Illegal move: e2e5\n"
                            "Illegal move: zz\n"
                            "pong 3\n"
                            "Illegal move: e7e5\n"  // the take-back gave White the move again
                            "Error (unsupported variant): normal\n"
                            "Error (unknown command): frobnicate\n"
                            "tellusererror Illegal position\n"
                            "Error (EvalFile refused, the network stays as it was): no such dir/net.nnue: no such file\n"
                            "Error (bad option): UseNNUE=2\n"
                            "pong 4\n"
                            "Error (bad option): Colour=red\n"
                            "Error (bad option): Skill Level=x\n"
                            "pong 6\n");  // a NUL byte is a blank
    EXPECT_EQ(r.status, 0);
}

// Told the variant, the engine gives XBoard its start position, its men and the
// nightrider's moves, for each new game.
TEST(StrongXboard, VariantFairyTellsTheStartPositionAndTheNightrider) {
    const std::string variant =
        "setup (P.BRQ.......HKp.brq.......hk) rhbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RHBQKBHR w KQkq - 0 1\n"
        "piece H& N0\n";
    const RunResult r =
        runEngine("xboard\nprotover 2\nnew\nvariant fairy\nping 1\nnew\nvariant fairy\nping 2\nquit\n", {"--strong"});
    EXPECT_EQ(r.output, kFeatures + variant + "pong 1\n" + variant + "pong 2\n");
    EXPECT_EQ(r.status, 0);
}

TEST(StrongXboard, PlaysPostsAndAnnouncesMate) {
    EngineProcess e({"--strong"});
    start(e);
    e.send("new\nsd 4\npost\nusermove e2e4\n");
    const std::string out = untilMove(e);
    // Thinking lines "ply score time nodes pv", then the move.
    const size_t moveAt = out.rfind("move ");
    const std::string thinking = out.substr(0, moveAt);
    size_t start = 0;
    int lines = 0;
    while (start < thinking.size()) {
        const size_t end = thinking.find('\n', start);
        ASSERT_NE(end, std::string::npos) << thinking;
        EXPECT_TRUE(std::regex_match(thinking.substr(start, end - start + 1), kThinking)) << thinking;
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 4);
    // The engine mates and says so.
    e.send("nopost\nforce\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo\n");
    EXPECT_EQ(untilMove(e), "move a1a8\n");
    EXPECT_EQ(e.readUntil("\n", kTimeoutMs), "1-0 {White mates}\n");
    // A stalemate for the engine to move: the result, no move.
    e.send("setboard 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo\nping 9\n");
    EXPECT_EQ(e.readUntil("pong 9\n", kTimeoutMs), "1/2-1/2 {Stalemate}\npong 9\n");
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

TEST(StrongXboard, AnalyzeModeAndMoveNow) {
    EngineProcess e({"--strong"});
    start(e);
    e.send("new\nforce\nusermove e2e4\nanalyze\n");
    bool found = false;
    e.readUntil("\n3 ", kTimeoutMs, &found);
    ASSERT_TRUE(found);
    e.readUntil("\n", kTimeoutMs);
    e.send(".\n");
    e.readUntil("stat01: ", kTimeoutMs, &found);
    EXPECT_TRUE(found);
    // A move in analysis restarts it from the new position; exit leaves it.
    e.send("usermove e7e5\nexit\nping 1\n");
    const std::string rest = e.readUntil("pong 1\n", kTimeoutMs, &found);
    EXPECT_TRUE(found) << rest;
    EXPECT_EQ(rest.find("move "), std::string::npos) << rest;
    // "?" moves at once in a long search.
    e.send("post\nst 1000\ngo\n");
    e.readUntil("\n", kTimeoutMs);  // the first thinking line
    e.send("?\n");
    const std::string move = untilMove(e);
    EXPECT_TRUE(std::regex_search(move, std::regex("(^|\n)move [a-h][1-8][a-h][1-8]\n$"))) << move;
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

// Eleven queens a side: the first iteration alone takes far longer than these waits,
// so "?" and a small clock must cut it and still bring a legal move.
TEST(StrongXboard, MoveNowAndTheClockCutTheFirstIteration) {
    EngineProcess e({"--strong"});
    start(e);
    const std::regex whiteMove("(^|\n)move [a-h][12][a-h][1-8]\n$");
    for (const bool byMoveNow : {false, true}) {
        SCOPED_TRACE(byMoveNow ? "?" : "clock");
        e.send("new\nforce\nsetboard qqqqkqqq/qqqq4/8/8/8/8/QQQQ4/QQQQKQQQ w - - 0 1\n");
        e.send(byMoveNow ? "st 1000\ngo\n" : "level 0 0:01 0\ntime 5\notim 5\ngo\n");
        if (byMoveNow) {
            bool early = false;
            const std::string before = e.readUntil("move", 300, &early);
            EXPECT_FALSE(early) << before;
            e.send("?\n");
        }
        bool found = false;
        std::string out = e.readUntil("move ", 3000, &found);
        ASSERT_TRUE(found) << out;
        out += e.readUntil("\n", 1000);
        EXPECT_TRUE(std::regex_search(out, whiteMove)) << out;
    }
    e.send("ping 7\n");
    EXPECT_EQ(e.readUntil("pong 7\n", kTimeoutMs), "pong 7\n");
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

TEST(StrongXboard, PondersOnTheOpponentsTime) {
    EngineProcess e({"--strong"});
    start(e);
    e.send("new\nhard\nsd 5\nusermove e2e4\n");
    untilMove(e);
    // While it ponders a ping is answered at once, and the opponent's move gets a reply.
    e.send("time 1000\notim 1000\nping 2\n");
    EXPECT_EQ(e.readUntil("pong 2\n", kTimeoutMs), "pong 2\n");
    e.send("usermove a2a3\n");
    const std::string reply = untilMove(e);
    EXPECT_TRUE(std::regex_match(reply, std::regex("move [a-h][1-8][a-h][1-8]\n"))) << reply;
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

TEST(StrongXboard, EndOfInputAndQuitMidSearch) {
    for (const bool byQuit : {true, false})
    for (const char* cores : {"", "cores 4\n"}) {
        SCOPED_TRACE(byQuit ? "quit" : "end of input");
        SCOPED_TRACE(cores);
        EngineProcess e({"--strong"});
        start(e);
        e.send(std::string(cores) + "new\npost\nst 1000\nusermove e2e4\n");
        bool found = false;
        e.readUntil("\n2 ", kTimeoutMs, &found);
        ASSERT_TRUE(found);
        if (byQuit)
            e.send("quit\n");
        else
            e.closeInput();
        const std::string rest = e.readToEnd(kTimeoutMs);
        EXPECT_EQ(rest.find("move "), std::string::npos) << rest;
        EXPECT_EQ(e.wait(kTimeoutMs), 0);
    }
}

// A ping while the engine thinks on its move is answered after the move (or after the
// command that ends the search), and the lines behind it are acted on meanwhile.
TEST(StrongXboard, PingDuringTheSearchLetsTheLinesBehindItThrough) {
    const struct {
        const char* after;  // sent with the ping
        const char* reply;  // what follows, the move masked
    } cases[] = {
        {"force\nping 8\n", "pong 7\npong 8\n"},
        {"?\nping 8\n", "move ****\npong 7\npong 8\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        EngineProcess e({"--strong"});
        start(e);
        e.send(std::string("new\nst 1000\ngo\nping 7\n") + c.after);
        const std::string out = e.readUntil("pong 8\n", 20000);
        EXPECT_EQ(std::regex_replace(out, std::regex("move [a-h][1-8][a-h][1-8]"), "move ****"), c.reply);
        e.send("quit\n");
        EXPECT_EQ(e.wait(kTimeoutMs), 0);
    }
}

// "easy" ends a ponder that runs (it has no depth limit): no thinking line follows.
TEST(StrongXboard, EasyEndsTheRunningPonder) {
    EngineProcess e({"--strong"});
    start(e);
    e.send("new\nhard\npost\nsd 3\nusermove e2e4\n");
    untilMove(e);
    bool found = false;
    e.readUntil("\n4 ", kTimeoutMs, &found);
    ASSERT_TRUE(found);
    e.readUntil("\n", kTimeoutMs);
    e.send("easy\nping 1\n");
    e.readUntil("pong 1\n", kTimeoutMs);
    const std::string later = e.readUntil("\n", 3000, &found);
    EXPECT_FALSE(found) << later;
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

}  // namespace
