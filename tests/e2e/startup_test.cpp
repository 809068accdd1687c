// Start-up, the protocol selection loop, the log and the command-line tools, through the
// built binary.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

std::string unknown(const std::string& word) { return "\nunknown command " + word + " use 'uci' or 'quit'"; }

TEST(StartupSelection, ExactBytes) {
    const struct {
        const char* name;
        std::string input;
        std::string afterStartup;
    } cases[] = {
        {"quit", "quit\n", ""},
        {"nothing after quit", "quit\nfoo\nuci\n", ""},
        {"end of input", "", ""},
        {"end of input after a word", "foo", unknown("foo")},
        {"unknown words", "foo\nbar baz\nquit\n", unknown("foo") + unknown("bar") + unknown("baz")},
        {"case matters", "UCI\nXboard\nQUIT\nquit\n", unknown("UCI") + unknown("Xboard") + unknown("QUIT")},
        {"blanks skipped", "\n\n  \t \r\n   foo \t  \n\n   quit   \n", unknown("foo")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runEngine(c.input);
        EXPECT_EQ(r.output, startupText() + c.afterStartup);
        EXPECT_EQ(r.status, 0);
    }
}

TEST(StartupSelection, StartupTextComesBeforeAnyInput) {
    EngineProcess e;
    bool found = false;
    const std::string text = e.readUntil("Nightrider variant version [Quennick 28-06-08]\n\n", 10000, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(text, startupText());
    e.send("quit\n");
    EXPECT_EQ(e.readToEnd(), "");
    EXPECT_EQ(e.wait(), 0);
}

// A word far longer than any buffer is one word: one message, and its tail is never
// taken for a word of its own.
TEST(StartupSelection, VeryLongWord) {
    const std::string word = std::string(100000, 'x') + "quit";
    const RunResult r = runEngine(word + "\nfoo\nquit\n");
    EXPECT_EQ(r.status, 0);
    const std::string start = startupText() + "\nunknown command x";
    ASSERT_EQ(r.output.compare(0, start.size(), start), 0) << r.output.substr(0, 600);
    const std::string tail = " use 'uci' or 'quit'" + unknown("foo");
    ASSERT_GE(r.output.size(), start.size() + tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
    const std::string echoed = r.output.substr(start.size() - 1, r.output.size() - tail.size() - start.size() + 1);
    EXPECT_EQ(echoed.find_first_not_of('x'), std::string::npos) << echoed.substr(0, 300);
}

TEST(StartupLog, AppendedAcrossRuns) {
    const std::string line = "\nPassedPawn adjusted to 100\n";
    const std::string session = "uci\nsetoption name PassedPawn value 100\nquit\n";
    std::string first;
    {
        EngineProcess e;
        e.send(session);
        e.closeInput();
        e.readToEnd();
        EXPECT_EQ(e.wait(), 0);
        first = e.readFile("log.txt");
    }
    EXPECT_EQ(first, line);
    EngineProcess e({}, {{"log.txt", "earlier\n" + first}});
    e.send(session);
    e.closeInput();
    e.readToEnd();
    EXPECT_EQ(e.wait(), 0);
    EXPECT_EQ(e.readFile("log.txt"), "earlier\n" + line + line);
}

// Runs the binary with `args` and no input; stdout and stderr apart.
struct ToolResult {
    int status;
    std::string out, err;
};

ToolResult runTool(const std::vector<std::string>& args) {
    char dir[] = "/tmp/vorn-tool-XXXXXX";
    if (!mkdtemp(dir)) return {-1, "", "mkdtemp failed"};
    const std::string d = dir;
    std::string cmd = "cd '" + d + "' && '" VORN_BINARY "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " </dev/null >out.txt 2>err.txt";
    const int raw = std::system(cmd.c_str());
    auto slurp = [&](const char* name) {
        std::ifstream f(d + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    ToolResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp("out.txt"), slurp("err.txt")};
    if (std::system(("rm -rf '" + d + "'").c_str()) != 0) r.err += "\n(temporary directory left behind)";
    return r;
}

TEST(StartupPerft, DepthThreeDivide) {
    const ToolResult r = runTool({"perft", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "b1c3: 646\nb1d5: 734\nb1e7: 762\nb1a3: 598\ng1h3: 598\ng1f3: 646\ng1e5: 734\ng1d7: 762\n"
              "a2a3: 552\na2a4: 600\nb2b3: 600\nb2b4: 601\nc2c3: 554\nc2c4: 625\nd2d3: 763\nd2d4: 752\n"
              "e2e3: 832\ne2e4: 795\nf2f3: 504\nf2f4: 575\ng2g3: 600\ng2g4: 601\nh2h3: 552\nh2h4: 600\n"
              "\nNodes searched: 15586\n");
}

TEST(StartupPerft, FenWordsAndPromotionText) {
    const ToolResult r = runTool({"perft", "1", "4k3/1P6/8/8/8/8/8/4K3", "w", "-", "-", "0", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "e1f1: 1\ne1e2: 1\ne1d2: 1\ne1f2: 1\ne1d1: 1\nb7b8q: 1\nb7b8r: 1\nb7b8b: 1\nb7b8h: 1\n"
              "\nNodes searched: 9\n");
}

TEST(StartupPerft, BadArgumentsExitTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"perft"}, {"perft", "x"}, {"perft", "0"}, {"perft", "21"}, {"perft", "-1"}, {"perft", "3x"}, {"perft", ""},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 1 ? "perft [" + args[1] + "]" : "perft");
        const ToolResult r = runTool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.out, "");
    }
}

TEST(StartupPerft, RefusedFenExitsTwo) {
    const ToolResult r = runTool({"perft", "2", "8/8/8/8/8/8/8/8", "w", "-", "-", "0", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(r.out.find("Nodes searched"), std::string::npos);
}

TEST(StartupArguments, UnknownArgumentExitsTwo) {
    for (const char* arg : {"foo", "uci", "--help", "PERFT"}) {
        SCOPED_TRACE(arg);
        const ToolResult r = runTool({arg});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err, "");
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
