// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's UCI dialogue through pipes: exact bytes where the engine decides
// nothing, and for searches the form of every line and a legal move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "strong/tunables.h"
#include "support/engine_process.h"

namespace {

// Longest wait in milliseconds for one read or for the engine's exit. It only bounds a hang; an
// engine that answers sooner is not held up by it.
constexpr int kTimeoutMs = 60000;

// The tuning build lists every tunable after the other options.
std::string tunableOptions() {
    std::string lines;
#ifdef VORN_TUNE
    for (const strong::TunableRange& t : strong::tunableRanges)
        lines += "option name " + std::string(t.name) + " type spin default " + std::to_string(t.value) + " min " +
                 std::to_string(t.low) + " max " + std::to_string(t.high) + "\n";
#endif
    return lines;
}

// Threads go up to the machine's cores, as this process sees them.
const std::string kHandshake =
    "id name Vorn strong " VORN_VERSION "\nid author the Vorn developers\n"
    "option name Hash type spin default 16 min 1 max 65536\n"
    "option name Threads type spin default 1 min 1 max " +
    std::to_string(std::max(1u, std::thread::hardware_concurrency())) + "\n"
    "option name Move Overhead type spin default 30 min 0 max 5000\n"
    "option name Ponder type check default false\n"
    "option name MultiPV type spin default 1 min 1 max 64\n"
    "option name OwnBook type check default false\n"
    "option name Skill Level type spin default 20 min 0 max 20\n"
    "option name EvalFile type string default <built-in>\n"
    "option name UseNNUE type check default true\n" +
    tunableOptions() + "uciok\n";

// White's 24 first moves. A b1 or g1 piece repeats its knight step in a line while the squares are
// free, as in b1, c3, d5, e7, where the last step captures a pawn. The other 16 are pawn moves.
const std::set<std::string> kStartMoves = {
    "b1c3", "b1d5", "b1e7", "b1a3", "g1h3", "g1f3", "g1e5", "g1d7", "a2a3", "a2a4", "b2b3", "b2b4",
    "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};

// At least one move must follow "pv", and a bound word may stand only right after the score. The
// promotion letters are q, r, b and h; an n would not match.
const std::regex kInfo(
    "info depth [0-9]+ seldepth [0-9]+ multipv [0-9]+ score (cp -?[0-9]+|mate -?[0-9]+)( lowerbound| upperbound)? "
    "nodes [0-9]+ nps [0-9]+ hashfull [0-9]+ time [0-9]+ pv( [a-h][1-8][a-h][1-8][qrbh]?)+");
// Group 1 is the move and group 3 the optional ponder move. The null move "0000" does not match,
// so a position without legal moves has to be compared as plain text.
const std::regex kBestmove("bestmove ([a-h][1-8][a-h][1-8][qrbh]?)( ponder ([a-h][1-8][a-h][1-8][qrbh]?))?");

// Every line of a search's output is an info line or the one bestmove line at the end;
// returns the best move.
std::string checkSearchOutput(const std::string& out) {
    // Empty until the bestmove line is met, so it also shows whether a second bestmove or a late
    // info line follows.
    std::string best;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        EXPECT_NE(end, std::string::npos) << out;
        // Without this break, end + 1 would wrap round to 0 and the loop would start again from
        // the first line for ever.
        if (end == std::string::npos) break;
        const std::string line = out.substr(start, end - start);
        start = end + 1;
        std::smatch m;
        if (std::regex_match(line, m, kBestmove)) {
            EXPECT_TRUE(best.empty()) << out;
            best = m[1].str();
        } else {
            EXPECT_TRUE(std::regex_match(line, kInfo)) << line;
            EXPECT_TRUE(best.empty()) << "info after bestmove: " << out;
        }
    }
    EXPECT_FALSE(best.empty()) << out;
    return best;
}

// Call this first on a new process: it uses up the handshake, so later reads begin with the
// replies to the test's own commands. ASSERT_EQ needs a void function, and a failure leaves only
// this helper, not the test.
void startUci(EngineProcess& e) {
    e.send("uci\n");
    ASSERT_EQ(e.readUntil("uciok\n", kTimeoutMs), kHandshake);
}

// Two reads, because the move's length is not known beforehand: the first ends just after
// "bestmove ", the second takes the rest of that line. Info lines printed before it are kept for
// checkSearchOutput.
std::string untilBestmove(EngineProcess& e, const std::string& commands = "") {
    if (!commands.empty()) e.send(commands);
    bool found = false;
    std::string out = e.readUntil("bestmove ", kTimeoutMs, &found);
    EXPECT_TRUE(found) << out;
    return out + e.readUntil("\n", kTimeoutMs);
}

void waitForDepth(EngineProcess& e, int depth) {
    bool found = false;
    // The space after the number keeps depth 3 from matching depth 30.
    const std::string out = e.readUntil("info depth " + std::to_string(depth) + " ", kTimeoutMs, &found);
    ASSERT_TRUE(found) << out;
    // Takes the rest of the info line, so that the next read starts at the beginning of a line.
    e.readUntil("\n", kTimeoutMs);
}

TEST(StrongUci, HandshakeOptionsAndUnknownInput) {
    const RunResult r = runEngine(
        std::string("uci\nisready\n\0isready\n", 21) + "foo bar\nsetoption name Colour value red\nsetoption name Hash value 0\n"
        "setoption name Skill Level value 7\nsetoption name Hash value 2\n"
        "setoption name EvalFile value  no such dir/net.nnue \nsetoption name UseNNUE value 1\n"
        // A switch for measuring by games: taken, though the handshake does not list it.
        "setoption name ThreatOrder value false\nsetoption name ThreatOrder value maybe\nposition banana\n"
        "position startpos moves e2e5\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1\n"
        "\n  \nstop\nponderhit\nisready\nquit\nisready\n",
        {"--strong"});
    EXPECT_EQ(r.output, kHandshake +
                            "readyok\n"
                            "readyok\n"  // a NUL byte is a blank
                            "info string unknown command foo\n"
                            "info string unknown option Colour\n"
                            "info string bad value for Hash: 0\n"
                            "info string EvalFile refused, the network stays as it was: no such dir/net.nnue: no such file\n"
                            "info string bad value for UseNNUE: 1\n"
                            "info string bad value for ThreatOrder: maybe\n"
                            "info string position needs startpos or fen\n"
                            "info string illegal move: e2e5\n"
                            "info string refused FEN, wrong board: 8/8/8/8/8/8/8/8 w - - 0 1\n"
                            "readyok\n");
    EXPECT_EQ(r.status, 0);
}

TEST(StrongUci, BestmoveWithPonderAndRefusedPositionKept) {
    EngineProcess e({"--strong"});
    startUci(e);
    // The refused line leaves the position of the last accepted one: after e2e4.
    e.send("position startpos moves e2e4\nposition startpos moves e2e4 e7e5 zz\n");
    EXPECT_EQ(e.readUntil("\n", kTimeoutMs), "info string not a move: zz\n");
    const std::string best = checkSearchOutput(untilBestmove(e, "go depth 6\n"));
    EXPECT_FALSE(kStartMoves.count(best)) << best;  // a black move
    // The same with the network evaluating.
    const std::string byNetwork = checkSearchOutput(untilBestmove(e, "setoption name UseNNUE value true\ngo depth 6\n"));
    EXPECT_FALSE(kStartMoves.count(byNetwork)) << byNetwork;
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

#ifdef VORN_TUNE
// The node count of the last iteration in a search's output.
long long lastNodes(const std::string& out) {
    const size_t at = out.rfind(" nodes ");
    return at == std::string::npos ? -1 : std::stoll(out.substr(at + 7));
}

// Each tunable is an option within its range, the only way into the table: a value set
// reaches the search (lmrDivisor also through the reductions' table, made before the
// search), the default set back repeats the default's search exactly, and the helper
// threads search with the values set (ThreadSanitizer watches that).
TEST(StrongUci, TunablesAreOptionsWithinTheirRanges) {
    EngineProcess e({"--strong"});
    startUci(e);
    e.send("setoption name rfpMargin value 39\nsetoption name rfpMargin value 161\n"
           "setoption name lmrDivisor value 2x0\nsetoption name aspirationStep value -1\n"
           "setoption name qsMaxDepth value 99999999999999999999\nsetoption name rfpMargins value 90\n"
           "setoption name RFPMARGIN value 40\nsetoption name rfpMargin value 160\nisready\n");
    EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs),
              "info string bad value for rfpMargin: 39\n"
              "info string bad value for rfpMargin: 161\n"
              "info string bad value for lmrDivisor: 2x0\n"
              "info string bad value for aspirationStep: -1\n"
              "info string bad value for qsMaxDepth: 99999999999999999999\n"
              "info string unknown option rfpMargins\n"
              "readyok\n");
    auto nodes = [&](const std::string& options) {
        const std::string out = untilBestmove(e, options + "ucinewgame\nposition startpos\ngo depth 9\n");
        checkSearchOutput(out);
        return lastNodes(out);
    };
    const long long byDefault = nodes("setoption name rfpMargin value 85\n");
    EXPECT_NE(nodes("setoption name lmrDivisor value 150\n"), byDefault);
    EXPECT_EQ(nodes("setoption name lmrDivisor value 225\n"), byDefault);
    EXPECT_NE(nodes("setoption name futilityBase value 40\nsetoption name futilitySlope value 40\n"), byDefault);
    EXPECT_EQ(nodes("setoption name futilityBase value 110\nsetoption name futilitySlope value 110\n"), byDefault);
    // Helper threads read the table that the reading thread wrote before the search.
    nodes("setoption name Threads value 2\nsetoption name lmrBase value 20\n");
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}
#else
// The ordinary build has no such option: its table is constant.
TEST(StrongUci, TunablesAreNoOptions) {
    const RunResult r = runEngine("uci\nsetoption name rfpMargin value 85\nquit\n", {"--strong"});
    EXPECT_EQ(r.output, kHandshake + "info string unknown option rfpMargin\n");
}
#endif

// Four threads where the machine has them.
const std::string kFourThreads =
    "setoption name Threads value " + std::to_string(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) + "\n";

TEST(StrongUci, StopQuitAndEndOfInputMidSearch) {
    for (const std::string& threads : {std::string(), kFourThreads}) {
        SCOPED_TRACE(threads.empty() ? "one thread" : threads);
        {
            EngineProcess e({"--strong"});
            startUci(e);
            e.send(threads + "position startpos\ngo infinite\n");
            waitForDepth(e, 3);
            e.send("isready\n");
            e.readUntil("readyok\n", kTimeoutMs);
            const std::string best = checkSearchOutput(untilBestmove(e, "stop\n"));
            EXPECT_TRUE(kStartMoves.count(best)) << best;
            e.send("isready\n");
            EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs), "readyok\n");
            e.send("quit\n");
            EXPECT_EQ(e.wait(kTimeoutMs), 0);
        }
        for (const bool byQuit : {true, false}) {
            SCOPED_TRACE(byQuit ? "quit" : "end of input");
            EngineProcess e({"--strong"});
            startUci(e);
            e.send(threads + "go infinite\n");
            waitForDepth(e, 2);
            if (byQuit)
                e.send("quit\n");
            else
                e.closeInput();
            const std::string rest = e.readToEnd(kTimeoutMs);
            EXPECT_EQ(rest.find("bestmove"), std::string::npos) << rest;
            EXPECT_EQ(e.wait(kTimeoutMs), 0);
        }
    }
}

// A change of threads in a search ends that search first; the next one uses them.
TEST(StrongUci, ThreadsSetDuringASearch) {
    EngineProcess e({"--strong"});
    startUci(e);
    e.send("position startpos\ngo infinite\n");
    waitForDepth(e, 3);
    EXPECT_TRUE(kStartMoves.count(checkSearchOutput(untilBestmove(e, kFourThreads))));
    const std::string out = untilBestmove(e, "go depth 8\n");
    EXPECT_TRUE(kStartMoves.count(checkSearchOutput(out)));
    EXPECT_NE(out.find("info depth 8 "), std::string::npos) << out;
    e.send("setoption name Threads value 1\nsetoption name Threads value 0\nisready\n");
    EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs), "info string bad value for Threads: 0\nreadyok\n");
    EXPECT_TRUE(kStartMoves.count(checkSearchOutput(untilBestmove(e, "go depth 4\n"))));
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

// Eleven queens a side: the first iteration alone takes far longer than these waits,
// so "stop" and a small clock must cut it and still bring a legal move.
const std::string kManyQueens = "qqqqkqqq/qqqq4/8/8/8/8/QQQQ4/QQQQKQQQ w - - 0 1";

TEST(StrongUci, StopAndTheClockCutTheFirstIteration) {
    EngineProcess e({"--strong"});
    startUci(e);
    e.send("position fen " + kManyQueens + "\n");
    const std::regex whiteMove("(^|\n)bestmove [a-h][12][a-h][1-8]\n$");
    for (const char* how : {"go wtime 20 btime 20\n", "go infinite\n"}) {
        SCOPED_TRACE(how);
        e.send(how);
        if (std::strcmp(how, "go infinite\n") == 0) {
            bool early = false;
            const std::string before = e.readUntil("bestmove", 300, &early);
            EXPECT_FALSE(early) << before;
            e.send("stop\n");
        }
        bool found = false;
        std::string out = e.readUntil("bestmove ", 3000, &found);
        ASSERT_TRUE(found) << out;
        out += e.readUntil("\n", 1000);
        EXPECT_TRUE(std::regex_search(out, whiteMove)) << out;
    }
    e.send("isready\n");
    EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs), "readyok\n");
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

TEST(StrongUci, PonderhitThenTheMove) {
    EngineProcess e({"--strong"});
    startUci(e);
    e.send("setoption name Ponder value true\nposition startpos moves e2e4\n"
           "go ponder wtime 2000 btime 2000 winc 0 binc 0\n");
    waitForDepth(e, 3);
    // No stop is sent: after ponderhit the search must end by itself.
    const std::string best = checkSearchOutput(untilBestmove(e, "ponderhit\n"));
    EXPECT_FALSE(best.empty());
    // A ponder search that ends by itself waits for the interface.
    e.send("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1\ngo ponder depth 2\n");
    bool found = false;
    // Depth 2 is soon done, so a full second without a bestmove shows that the engine is holding
    // it back. The text read meanwhile is joined to the later output below, so the check sees
    // whole lines.
    const std::string early = e.readUntil("bestmove", 1000, &found);
    EXPECT_FALSE(found) << early;
    EXPECT_EQ(checkSearchOutput(early + untilBestmove(e, "stop\n")), "a1a8");
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

TEST(StrongUci, SearchmovesMultiPvSkillAndMate) {
    // One process serves all the steps, and options persist between them. That is why MultiPV goes
    // back to 1 and Skill Level to 20 before the steps that rely on those values.
    EngineProcess e({"--strong"});
    startUci(e);
    e.send("position startpos\n");
    const std::string either = checkSearchOutput(untilBestmove(e, "go depth 5 searchmoves h2h3 a2a3\n"));
    EXPECT_TRUE(either == "h2h3" || either == "a2a3") << either;
    {
        const std::string out = untilBestmove(e, "go depth 4 searchmoves a2a3\n");
        EXPECT_EQ(checkSearchOutput(out), "a2a3");
    }
    {
        const std::string out = untilBestmove(e, "setoption name MultiPV value 3\ngo depth 4\n");
        checkSearchOutput(out);
        for (const char* line : {"info depth 4 seldepth ", " multipv 1 ", " multipv 2 ", " multipv 3 "})
            EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_EQ(out.find(" multipv 4 "), std::string::npos) << out;
    }
    {
        // Level 0: the first iteration only, and some legal move.
        const std::string out =
            untilBestmove(e, "setoption name MultiPV value 1\nsetoption name Skill Level value 0\ngo depth 12\n");
        EXPECT_TRUE(kStartMoves.count(checkSearchOutput(out)));
        EXPECT_EQ(out.find("info depth 2 "), std::string::npos) << out;
    }
    {
        const std::string out = untilBestmove(
            e, "setoption name Skill Level value 20\nposition fen 7k/8/8/8/8/8/R7/1R4K1 w - - 0 1\ngo mate 2\n");
        checkSearchOutput(out);
        // The mate score counts moves, not plies: b1b7, h8g8, a2a8 is three plies and reads as
        // mate 2.
        EXPECT_NE(out.find(" score mate 2 "), std::string::npos) << out;
    }
    {
        // A clock below zero: a move at once.
        const std::string out = untilBestmove(e, "position startpos\ngo wtime -100 btime 1000\n");
        EXPECT_TRUE(kStartMoves.count(checkSearchOutput(out)));
    }
    // No legal move: the null move.
    EXPECT_EQ(untilBestmove(e, "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 3\n"), "bestmove 0000\n");
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

// Limits of nothing ask for a move at once, as does a clock given for the opponent only.
TEST(StrongUci, EmptyLimitsAnswerAtOnce) {
    EngineProcess e({"--strong"});
    startUci(e);
    for (const char* go : {"go depth 0", "go nodes 0", "go mate 0", "go mate -3", "go btime 100000", "go depth -5"}) {
        SCOPED_TRACE(go);
        const std::string out = untilBestmove(e, std::string("position startpos\n") + go + "\n");
        EXPECT_TRUE(kStartMoves.count(checkSearchOutput(out)));
        EXPECT_EQ(out.find("info depth 2 "), std::string::npos) << out;
    }
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

#ifndef _WIN32
// A book that is a named pipe is never waited on: there is no book.
TEST(StrongUci, OwnBookIgnoresANamedPipe) {
    EngineProcess e({"--strong"});
    ASSERT_EQ(mkfifo((e.directory() + "/binbook.bin").c_str(), 0600), 0);
    startUci(e);
    e.send("setoption name OwnBook value true\nisready\n");
    EXPECT_EQ(e.readUntil("readyok\n", 10000), "readyok\n");
    EXPECT_TRUE(kStartMoves.count(checkSearchOutput(untilBestmove(e, "position startpos\ngo depth 1\n"))));
    e.send("quit\n");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}
#endif

}  // namespace
