// SPDX-License-Identifier: GPL-3.0-or-later
// `vorn analyse` run as a script runs it: the marks and best lines it writes into a game
// file, the games it skips, its refusals, and output files written whole or not at all.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/test_data.h"
#include "support/tool_process.h"

namespace {

const std::string kSkipped =
    "vorn analyse: games.pgn:8: game 2 (White \"Cid\") skipped: ply 3 \"Qh9\": move not understood\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Analyse, MarksTheBlundersWithTheBestMoveAndSkipsABrokenGame) {
    ScratchDir dir;
    dir.write("games.pgn", testData("analyse.pgn"));
    const ToolRun r = runToolIn(dir, {"analyse", "games.pgn", "--depth", "8", "--lines", "2", "-o", "out.pgn"});
    EXPECT_EQ(r.status, 1);  // a game was skipped; the others are written
    EXPECT_EQ(r.err, kSkipped);
    EXPECT_EQ(r.out, "");
    const std::string pgn = dir.read("out.pgn");
    // The queen left where the bishop takes it; the engine moves it away.
    EXPECT_TRUE(std::regex_search(pgn, std::regex(R"(3\.\s+a3\?\?\s+\{\[%eval -\d+\.\d\d,8\]\}\s+\(3\.\s+Q)"))) << pgn;
    // From a set-up position: the mate in one that White did not play.
    EXPECT_TRUE(contains(pgn, "[FEN \"6k1/5ppp/8/8/8/8/q4PPP/4R1K1 w - - 0 30\"]")) << pgn;
    EXPECT_TRUE(contains(pgn, "{[%eval #1,8]} 30. h3?? {[%eval -")) << pgn;
    EXPECT_TRUE(contains(pgn, "(30. Re8# {[%eval #1,8]})")) << pgn;
    EXPECT_TRUE(contains(pgn, "{White: 0 inaccuracies, 0 mistakes, 1 blunder, average loss ")) << pgn;
    EXPECT_FALSE(contains(pgn, "Cid")) << pgn;

    // Read back as a game file: every move, variations and comments, without a warning.
    const ToolRun book = runToolIn(dir, {"book", "build", "b.bin", "out.pgn"});
    EXPECT_EQ(book.status, 0);
    EXPECT_EQ(book.err, "");
    EXPECT_EQ(book.out, "b.bin: 2 games read, 0 with warnings, 8 positions, 8 records, 192 bytes written\n");
}

TEST(Analyse, FromPlyJudgesTheLaterMovesOnly) {
    ScratchDir dir;
    dir.write("g.pgn", "1. e4 e5 2. Qg4 d6 3. a3 Bxg4 0-1\n");
    const ToolRun r = runToolIn(dir, {"analyse", "g.pgn", "--nodes", "20000", "--from-ply", "5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\n1\. e4 e5 2\. Qg4 d6 \{\[%eval -?\d+\.\d\d,\d+\]\} 3\. a3\?\?)")))
        << r.out;
    EXPECT_TRUE(contains(r.out, "{White: 0 inaccuracies, 0 mistakes, 1 blunder, average loss ")) << r.out;
    EXPECT_TRUE(contains(r.out, " over 1 move}")) << r.out;
}

TEST(Analyse, OutputIsWrittenWholeOrNotAtAll) {
    ScratchDir dir;
    dir.write("out.pgn", "old");
    dir.write("text.pgn", "no game here, only words\n");
    ToolRun r = runToolIn(dir, {"analyse", "text.pgn", "-o", "out.pgn", "--depth", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vorn analyse: text.pgn:1: game 1 skipped: ply 1 \"no\": move not understood\n"
                     "vorn analyse: no game could be read from text.pgn; nothing written\n");
    EXPECT_EQ(dir.read("out.pgn"), "old");

    dir.write("g.pgn", "1. e4 e5 *\n");
    r = runToolIn(dir, {"analyse", "g.pgn", "-o", "missing/out.pgn", "--depth", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "cannot create missing/out.pgn.tmp-")) << r.err;
    EXPECT_TRUE(contains(r.err, "; nothing written\n")) << r.err;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"g.pgn", "out.pgn", "text.pgn"}));
}

TEST(Analyse, BadArgumentsAreRefused) {
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    const Case cases[] = {
        {{"analyse"}, "no game file given"},
        {{"analyse", "g.pgn", "--depth", "0"}, "--depth must be 1.."},
        {{"analyse", "g.pgn", "--time", "1", "--nodes", "5"}, "--time and --depth or --nodes exclude each other"},
        {{"analyse", "g.pgn", "--lines", "6"}, "--lines must be 1..5"},
        {{"analyse", "g.pgn", "--threads", "x"}, "--threads must be 1..256"},
        {{"analyse", "g.pgn", "-o"}, "-o needs a file name"},
        {{"analyse", "g.pgn", "--colour"}, "unknown option --colour"},
        {{"analyse", "g.pgn", "h.pgn"}, "one game file only (got h.pgn too)"},
        {{"analyse", "g.pgn", "--graph", "-"}, "-o and --graph name the same place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScratchDir dir;
        const ToolRun r = runToolIn(dir, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("vorn analyse: " + c.why, 0), 0u) << r.err;
        EXPECT_TRUE(contains(r.err, "\nusage: vorn analyse GAMES")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
