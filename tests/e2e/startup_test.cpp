// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the protocol selection loop and the log, through the built binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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
        // A byte-order mark that Windows programs write first is skipped there, and only there.
        {"byte-order mark first", "\xEF\xBB\xBF" "quit\nfoo\n", ""},
        {"byte-order mark later", "foo \xEF\xBB\xBF" "bar\nquit\n", unknown("foo") + unknown("\xEF\xBB\xBF" "bar")},
        {"byte-order mark alone", "\xEF\xBB\xBF", ""},
        {"start of a mark, then the end", "\xEF\xBB", unknown("\xEF\xBB")},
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

// A book or settings file that is not a regular file, or is too large, is refused with
// one message and the session goes on without it; a named pipe is never waited on.
TEST(StartupFiles, RefusedWhenNotRegularOrTooLarge) {
    namespace fs = std::filesystem;
    using Prepare = std::function<void(const std::string&)>;
    auto folder = [](const char* name) -> Prepare {
        return [=](const std::string& dir) { fs::create_directory(fs::path(dir) / name); };
    };
    // Sparse where the file system allows it, so that a large file costs nothing.
    auto sized = [](const char* name, uintmax_t bytes, std::string start = "") -> Prepare {
        return [=](const std::string& dir) {
            { std::ofstream(fs::path(dir) / name, std::ios::binary) << start; }
            fs::resize_file(fs::path(dir) / name, bytes);
        };
    };
    const std::string noBook = "\nbinbook.bin is not a regular file: no book\n";
    const std::string noSettings = "\nVorn.ini is not a regular file: not read";
    const struct {
        const char* name;
        Prepare prepare;
        std::string afterStartup;  // what comes between the start-up text and the XBoard dialogue
    } cases[] = {
        {"book folder", folder("binbook.bin"), noBook},
        {"book too large", sized("binbook.bin", (uintmax_t{256} << 20) + 1),
         "\nbinbook.bin is larger than 268435456 bytes: no book\n"},
        {"settings folder", folder("Vorn.ini"), noSettings},
        {"settings too large", sized("Vorn.ini", 65537, "64\n"), "\nVorn.ini is larger than 65536 bytes: not read"},
        {"settings at the bound", sized("Vorn.ini", 65536, "64\n"),
         "\nnumelem set to 64\nnumelem = 2666666\nHash size 64000 kB\n"},
#ifndef _WIN32
        {"book pipe", [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/binbook.bin").c_str(), 0600), 0); },
         noBook},
        {"settings pipe", [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/Vorn.ini").c_str(), 0600), 0); },
         noSettings},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess e(c.prepare);
        e.send("xboard\nquit\n");
        e.closeInput();
        EXPECT_EQ(e.readToEnd(), startupText() + c.afterStartup + "\nreceived quit\n");
        EXPECT_EQ(e.wait(), 0);
    }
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

// Two engines started in one folder log into the same file at once: every entry stays
// whole, and none is lost.
TEST(StartupLog, WholeLinesWhenTwoEnginesShareIt) {
    constexpr int kLines = 150, kMoves = 40;
    EngineProcess a;
    EngineProcess b(EngineProcess::SameDirectory{a});
    EngineProcess* engines[] = {&a, &b};
    const char* moves[] = {"a1a1", "h8h8"};
    std::string lines[2];
    for (int i = 0; i < 2; ++i) {
        lines[i] = "position startpos moves";
        for (int m = 0; m < kMoves; ++m) lines[i] += std::string(" ") + moves[i];
        engines[i]->send("uci\n");
    }
    // In turns, so that both are writing their entries at the same time.
    for (int sent = 0; sent < kLines; sent += 10) {
        for (int i = 0; i < 2; ++i) {
            std::string batch;
            for (int k = 0; k < 10; ++k) batch += lines[i] + "\n";
            engines[i]->send(batch);
        }
    }
    for (EngineProcess* e : engines) {
        e->send("isready\n");
        bool found = false;
        e->readUntil("readyok\n", 60000, &found);
        EXPECT_TRUE(found);
        e->send("quit\n");
        e->closeInput();
    }
    for (EngineProcess* e : engines) EXPECT_EQ(e->wait(), 0);

    std::map<std::string, int> seen;
    std::istringstream log(a.readFile("log.txt"));
    for (std::string l; std::getline(log, l);) ++seen[l];
    std::map<std::string, int> expected{{"", 2 * kLines * kMoves}};
    for (int i = 0; i < 2; ++i) {
        expected["not understood" + lines[i]] = kLines;
        expected[std::string("not understood ") + moves[i]] = kLines * (kMoves - 1);
    }
    EXPECT_EQ(seen, expected);
}

}  // namespace
