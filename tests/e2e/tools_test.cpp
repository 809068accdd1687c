// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tools (perft, eval, evalbench, bench) run as a script runs them: their
// output lines, their exit codes, and their refusals on standard error.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/tool_run.h"

namespace {

// Every refusal exits 2 with a message on standard error and nothing on standard output.
void expectUsageError(const std::vector<std::string>& args) {
    std::string what;
    for (const std::string& a : args) what += "[" + a + "]";
    SCOPED_TRACE(what);
    const ToolResult r = runTool(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: vorn "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(ToolPerft, DepthThreeDivide) {
    const ToolResult r = runTool({"perft", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "b1c3: 646\nb1d5: 734\nb1e7: 762\nb1a3: 598\ng1h3: 598\ng1f3: 646\ng1e5: 734\ng1d7: 762\n"
              "a2a3: 552\na2a4: 600\nb2b3: 600\nb2b4: 601\nc2c3: 554\nc2c4: 625\nd2d3: 763\nd2d4: 752\n"
              "e2e3: 832\ne2e4: 795\nf2f3: 504\nf2f4: 575\ng2g3: 600\ng2g4: 601\nh2h3: 552\nh2h4: 600\n"
              "\nNodes searched: 15586\n");
}

TEST(ToolPerft, FenWordsAndPromotionText) {
    const ToolResult r = runTool({"perft", "1", "4k3/1P6/8/8/8/8/8/4K3", "w", "-", "-", "0", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "e1f1: 1\ne1e2: 1\ne1d2: 1\ne1f2: 1\ne1d1: 1\nb7b8q: 1\nb7b8r: 1\nb7b8b: 1\nb7b8h: 1\n"
              "\nNodes searched: 9\n");
}

TEST(ToolPerft, BadArgumentsExitTwo) {
    for (const char* depth : {"x", "0", "21", "-1", "3x", ""}) expectUsageError({"perft", depth});
    expectUsageError({"perft"});
}

// A FEN the set-up refuses: its own message on standard output, the tool's on standard
// error, and no count or score.
TEST(ToolFen, RefusedFenExitsTwo) {
    for (const char* tool : {"perft", "eval"}) {
        SCOPED_TRACE(tool);
        std::vector<std::string> args = {tool};
        if (args[0] == "perft") args.push_back("2");
        for (const char* word : {"8/8/8/8/8/8/8/8", "w", "-", "-", "0", "1"}) args.push_back(word);
        const ToolResult r = runTool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "\nrefused FEN: 8/8/8/8/8/8/8/8 w - - 0 1\n");
        EXPECT_EQ(r.out, "\n FEN ILLEGAL NUM. Position unchanged.\n");
    }
}

TEST(ToolEval, OneLineForTheSideToMove) {
    const struct {
        std::vector<std::string> args;
        const char* out;
    } cases[] = {
        {{"eval"}, "eval 0\n"},  // the start position
        {{"eval", "4k3/8/8/8/8/8/8/R3K3", "w", "-", "-", "0", "1"}, "eval 542\n"},
        {{"eval", "4k3/8/8/8/8/8/8/R3K3", "b", "-", "-", "0", "1"}, "eval -542\n"},
        // The FEN may also come as one word with blanks in it.
        {{"eval", "4k3/8/8/8/8/8/8/R3K3 b - - 0 1"}, "eval -542\n"},
        {{"eval", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}, "eval 41\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "start");
        const ToolResult r = runTool(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

TEST(ToolEvalbench, CountAndRate) {
    const ToolResult r = runTool({"evalbench"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Evaluations: 4000000\nEvaluations/second: [1-9][0-9]*\n"))) << r.out;
}

// One line a position with its count and move, then the time, the total and the speed;
// the total is the sum of the lines.
TEST(ToolBench, LinesAddUpToTheTotal) {
    const ToolResult r = runTool({"bench", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    static const std::regex positionLine("position ([ 1-9][0-9]): nodes +([0-9]+)  bestmove [a-h][1-8][a-h][1-8][qrbh]?");
    std::istringstream lines(r.out);
    std::string line;
    long long sum = 0;
    int positions = 0;
    while (std::getline(lines, line) && !line.empty()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, positionLine)) << line;
        EXPECT_EQ(std::stoi(m[1]), ++positions);
        sum += std::stoll(m[2]);
        // The start position opens the list; its depth-3 search visits 3804 nodes.
        if (positions == 1) {
            EXPECT_EQ(std::stoll(m[2]), 3804);
        }
    }
    EXPECT_EQ(positions, 30);
    std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
    std::smatch m;
    ASSERT_TRUE(std::regex_match(rest, m,
                                 std::regex("Total time \\(ms\\): [0-9]+\nNodes searched: ([0-9]+)\n"
                                            "Nodes/second: [0-9]+\n")))
        << rest;
    EXPECT_EQ(std::stoll(m[1]), sum);
}

TEST(ToolBench, BadDepthExitsTwo) {
    for (const char* depth : {"0", "33", "x", "2x", "-3", ""}) expectUsageError({"bench", depth});
}

// --help prints the usage text on standard output; what is not understood is named on
// standard error, before the same text, with status 2.
TEST(ToolArguments, HelpVersionAndUnknownArguments) {
    const std::string usage = runTool({"--help"}).out;
    ASSERT_EQ(usage.rfind("usage: vorn ", 0), 0u) << usage;
    for (const char* mode : {"perft DEPTH", "eval", "evalbench", "bench", "--help", "--version"})
        EXPECT_NE(usage.find("vorn " + std::string(mode)), std::string::npos) << mode;

    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--version"}, 0, "vorn " VORN_VERSION "\n", ""},
        {{"--version", "x"}, 2, "", "vorn: unknown argument 'x'\n" + usage},
        {{"--help", "x"}, 2, "", "vorn: unknown argument 'x'\n" + usage},
        {{"-h", "--version"}, 2, "", "vorn: unknown argument '--version'\n" + usage},
        {{"-help"}, 2, "", "vorn: unknown argument '-help'\n" + usage},
        {{"--Version"}, 2, "", "vorn: unknown argument '--Version'\n" + usage},
        {{"-v"}, 2, "", "vorn: unknown argument '-v'\n" + usage},
        {{"foo", "bar"}, 2, "", "vorn: unknown argument 'foo'\n" + usage},
        {{"uci"}, 2, "", "vorn: unknown argument 'uci'\n" + usage},
        {{"PERFT"}, 2, "", "vorn: unknown argument 'PERFT'\n" + usage},
        {{""}, 2, "", "vorn: unknown argument ''\n" + usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const ToolResult r = runTool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// The strong engine's tools answer --help and --version as the classic ones do; what
// is not understood gets the usage on standard error and status 2.
TEST(ToolArguments, StrongHelpAndVersion) {
    const std::string usage = runTool({"--strong", "--help"}).out;
    ASSERT_EQ(usage.rfind("usage: vorn --strong ", 0), 0u) << usage;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--strong", "--version"}, 0, "vorn strong " VORN_VERSION "\n", ""},
        {{"--strong", "-h"}, 0, usage, ""},
        {{"--strong", "--version", "x"}, 2, "", usage},
        {{"--strong", "-v"}, 2, "", usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ToolResult r = runTool(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
