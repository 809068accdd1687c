// Start-up, the protocol selection loop and the log, through the built binary.
#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/tool_process.h"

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

// Started with standard output closed (as "vorn >&-" starts it), the engine must not
// let the log take descriptor 1: the log keeps its own lines and no dialogue.
TEST(StartupLog, ClosedStandardStreamsAreNotTakenByTheLog) {
#ifdef _WIN32
    GTEST_SKIP() << "descriptors are closed the POSIX way only";
#else
    const std::vector<int> closedSets[] = {{1}, {1, 2}};
    for (const std::vector<int>& closed : closedSets) {
        SCOPED_TRACE(closed.size() == 1 ? "standard output" : "standard output and error");
        ScratchDir dir;
        ToolOptions options;
        options.input = "uci\nsetoption name PassedPawn value 100\nisready\nquit\n";
        options.closed = closed;
        options.timeoutMs = 20000;
        const ToolRun run = runToolIn(dir, {}, options);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.read("log.txt"), "\nPassedPawn adjusted to 100\n");
    }
#endif
}

}  // namespace
