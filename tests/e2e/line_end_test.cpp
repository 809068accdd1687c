// SPDX-License-Identifier: GPL-3.0-or-later
// CR LF line ends, as Windows interfaces send them, read exactly as LF line ends in
// both dialogues and in the protocol selection.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/engine_process.h"

namespace {

std::string withCrLf(const std::string& lf) { return std::regex_replace(lf, std::regex("\n"), "\r\n"); }

std::string withoutTimes(const std::string& s) { return std::regex_replace(s, std::regex(" time [0-9]+"), " time #"); }

TEST(LineEnds, CrLfInputGivesTheSameDialogueAsLf) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"uci, options and a search",
         "uci\nsetoption name OwnBook value false\nsetoption name Hash value 8\n"
         "setoption name PassedPawn value 100\nposition startpos moves e2e4 e7e5\ngo depth 2\nisready\nquit\n"},
        {"xboard, a board set up and shown",
         "xboard\nprotover 2\nnew\nforce\nusermove e2e4\nsd 2\n"
         "setboard r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1\npr\nping 3\nundo\nlevel 40 5 0\nquit\n"},
        {"unknown words at the selection", "foo\nbar\nquit\n"},
        {"blank lines", "\n\nuci\n\n\nisready\nquit\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult lf = runEngine(c.input);
        const RunResult crlf = runEngine(withCrLf(c.input));
        EXPECT_EQ(withoutTimes(crlf.output), withoutTimes(lf.output));
        EXPECT_EQ(crlf.status, lf.status);
    }
}

// The CR after the protocol word is part of the line end, not a command of its own.
TEST(LineEnds, XboardWordWithCrLfGetsNoErrorReply) {
    const RunResult r = runEngine("xboard\r\nnew\r\nquit\r\n");
    EXPECT_EQ(r.output, startupText() + "\nreceived new\nreceived quit\n");
    EXPECT_EQ(r.status, 0);
}

#ifdef _WIN32
// Standard output is in text mode, as a Windows console program's is.
TEST(LineEnds, WindowsOutputEndsLinesWithCrLf) {
    EngineProcess e;
    e.send("uci\nquit\n");
    e.closeInput();
    e.readToEnd();
    EXPECT_EQ(e.wait(), 0);
    const std::string& raw = e.rawOutput();
    EXPECT_NE(raw.find("\r\nuciok\r\n"), std::string::npos) << raw;
    EXPECT_EQ(std::regex_search(raw, std::regex("[^\r]\n")), false) << raw;
}
#endif

}  // namespace
