// SPDX-License-Identifier: GPL-3.0-or-later
// The UCI dialogue through pipes, as an interface drives it. Replies are compared byte
// for byte; only the " time N" field of the progress lines is dropped, and the move of a
// search that was cut short is checked for legality instead of being named.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

constexpr int kTimeoutMs = 60000;

const std::string kHandshake =
    "\nid name Vorn_v62\nid author Brenholt\n"
    "option name Hash type spin default 16 min 4 max 512\n"
    "option name OwnBook type check default true\nuciok\n";

const std::string kUntimed = "\nallocated 1.28e+08\n";

// The 24 legal moves of the start position.
const std::set<std::string> kStartMoves = {
    "b1c3", "b1d5", "b1e7", "b1a3", "g1h3", "g1f3", "g1e5", "g1d7", "a2a3", "a2a4", "b2b3", "b2b4",
    "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};

std::string withoutTimes(const std::string& s) {
    static const std::regex time(" time -?[0-9]+");
    return std::regex_replace(s, time, "");
}

std::string withoutProgress(const std::string& s) {
    static const std::regex info("info depth [^\n]*\n");
    return std::regex_replace(s, info, "");
}

int progressLines(const std::string& s) {
    static const std::regex info("(^|\n)info depth ");
    return static_cast<int>(std::distance(std::sregex_iterator(s.begin(), s.end(), info), std::sregex_iterator()));
}

// Everything the engine wrote after the handshake, for a dialogue sent in one piece
// and followed by the end of input.
struct Session {
    std::string output;
    int status;
    std::string log;
};

Session runUci(const std::string& input, std::initializer_list<std::pair<std::string, std::string>> files = {}) {
    EngineProcess e({}, files);
    e.send("uci\n" + input);
    e.closeInput();
    std::string out = e.readToEnd(kTimeoutMs);
    const int status = e.wait(kTimeoutMs);
    const std::string head = startupText() + kHandshake;
    EXPECT_EQ(out.substr(0, head.size()), head);
    out.erase(0, std::min(head.size(), out.size()));
    return {out, status, e.readFile("log.txt")};
}

void startUci(EngineProcess& e) {
    e.send("uci\n");
    ASSERT_EQ(e.readUntil("uciok\n", kTimeoutMs), startupText() + kHandshake);
}

// Sends `commands` and returns what follows up to the end of the next bestmove line.
std::string untilBestmove(EngineProcess& e, const std::string& commands = "") {
    if (!commands.empty()) e.send(commands);
    bool found = false;
    std::string out = e.readUntil("\nbestmove ", kTimeoutMs, &found);
    EXPECT_TRUE(found) << out;
    return out + e.readUntil("\n", kTimeoutMs);
}

// The next `n` lines, line ends included.
std::string readLines(EngineProcess& e, int n) {
    std::string out;
    while (n-- > 0) out += e.readUntil("\n", kTimeoutMs);
    return out;
}

// Sends `commands` once the search has finished its third iteration.
void sendDuringSearch(EngineProcess& e, const std::string& commands) {
    bool found = false;
    const std::string out = e.readUntil("info depth 3 ", kTimeoutMs, &found);
    ASSERT_TRUE(found) << out;
    e.readUntil("\n", kTimeoutMs);
    e.send(commands);
}

// `expected` with "****" in the place of moves that the search chose; the chosen moves
// must be legal in the start position.
void expectWithStartMoves(const std::string& actual, const std::string& expected) {
    std::string pattern;
    for (char c : expected) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
        pattern += c;
    }
    pattern = std::regex_replace(pattern, std::regex(R"(\\\*\\\*\\\*\\\*)"), "([a-h][1-8][a-h][1-8])");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(actual, m, std::regex(pattern))) << actual;
    for (size_t i = 1; i < m.size(); ++i) EXPECT_TRUE(kStartMoves.count(m[i].str())) << m[i].str();
}

// ---------------------------------------------------------------------------------

TEST(UciHandshake, AnnouncesItselfAndAnswersIsready) {
    const RunResult r = runEngine("uci\nisready\nuci\nisready\n");
    EXPECT_EQ(r.output, startupText() + kHandshake + "readyok\n" +
                            "id name Vorn_v62\nid author Brenholt\nuciok\n" + "readyok\n");
    EXPECT_EQ(r.status, 0);

    // The rest of the "uci" line reaches the dialogue as its first line.
    EXPECT_EQ(runEngine("uci isready\n").output, startupText() + kHandshake + "readyok\n");
}

TEST(UciCommands, BlankLinesAreIgnoredAndUnknownWordsNamed) {
    const Session s = runUci(
        "\n   \t \n\r\nfoo bar\nstop\nponderhit\nsetboard 8/8/8/8/8/8/8/8 w - - 0 1\n"
        "IsReady\r\n  isready  \nquit\nisready\n");
    EXPECT_EQ(s.output,
              "\nunknown command foo\n\nunknown command stop\n\nunknown command ponderhit\n"
              "readyok\nreadyok\n");
    EXPECT_EQ(s.status, 0);
}

TEST(UciSetOption, HashSizesTheTable) {
    struct Case {
        const char* line;
        const char* reply;
    };
    const Case cases[] = {
        {"setoption name Hash value 1\n", "\nnumelem = 166666\nHash size 3999.98 kB\n"},
        {"setoption name Hash value 0\n", "\nnumelem = 166666\nHash size 3999.98 kB\n"},
        {"setoption name Hash value 512\n", "\nnumelem = 21333333\nHash size 512000 kB\n"},
        {"setoption name Hash value 1024\n", "\nnumelem = 42666666\nHash size 1.024e+06 kB\n"},
        {"setoption name hash value 64\n", ""},
        {"setoption name HASH value 64\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(runUci(std::string(c.line) + "isready\n").output, std::string(c.reply) + "readyok\n");
    }
}

// A sanitizer build would end the engine on the failed allocation instead of letting
// the allocation fail.
class AllocationMayFail {
public:
    AllocationMayFail() {
        const char* old = std::getenv("ASAN_OPTIONS");
        had_ = old != nullptr;
        if (had_) saved_ = old;
        const std::string options = (had_ && *old ? saved_ + ":" : "") + "allocator_may_return_null=1";
        setEnvironment("ASAN_OPTIONS", options.c_str());
    }
    ~AllocationMayFail() {
        setEnvironment("ASAN_OPTIONS", had_ ? saved_.c_str() : nullptr);
    }

private:
    bool had_ = false;
    std::string saved_;
};

TEST(UciSetOption, UnallocatableHashIsReportedAndTheEngineGoesOn) {
    AllocationMayFail allow;
    EngineProcess e;
    startUci(e);
    // 2 PB: beyond any address space, so the allocation fails even where memory is overcommitted.
    e.send("setoption name Hash value 2000000000\n");
    EXPECT_EQ(e.readUntil("kB\n", kTimeoutMs), "\nnumelem = 83333333333333\nerror assigning thash\nHash size 2e+12 kB\n");

    e.send("isready\n");
    EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs), "readyok\n");
    const std::string reply = untilBestmove(e, "ucinewgame\nposition startpos\ngo depth 4\n");
    EXPECT_EQ(progressLines(reply), 4) << reply;
    EXPECT_TRUE(kStartMoves.count(reply.substr(reply.rfind(' ') + 1, 4))) << reply;

    e.send("setoption name Hash value 4\nisready\n");
    EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs), "\nnumelem = 166666\nHash size 3999.98 kB\nreadyok\n");
}

// A table of a terabyte, more than half of any machine these tests run on, is refused
// before anything is allocated: no build (the sanitizer's included) may end on it, and
// the engine plays on.
TEST(UciSetOption, HashBeyondHalfThePhysicalMemoryIsRefused) {
    EngineProcess e;
    startUci(e);
    e.send("setoption name Hash value 1000000\nisready\n");
    EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs),
              "\nnumelem = 41666666666\nerror assigning thash\nHash size 1e+09 kB\nreadyok\n");
    const std::string reply = untilBestmove(e, "ucinewgame\nposition startpos\ngo depth 3\n");
    EXPECT_EQ(progressLines(reply), 3) << reply;
}

TEST(UciSetOption, BookSwitchAndWeightsAreAnnouncedAndLogged) {
    const Session s = runUci(
        "setoption name OwnBook value false\nsetoption name OwnBook value TRUE\n"
        "setoption name OwnBook value maybe\nsetoption name OwnBook value\n"
        "setoption name KingSafety value 100\nsetoption name PassedPawn value 200\n"
        "setoption name PawnStructure value -50\n",
        {{"log.txt", "from an earlier run\n"}});
    EXPECT_EQ(s.output,
              " not using book\n using book\n"
              "\nKing safety adjusted to 100\n\nPassedPawn adjusted to 200\n\nPawnStructure adjusted to -50\n");
    EXPECT_EQ(s.log,
              "from an earlier run\n"
              "\nKing safety adjusted to 100\n\nPassedPawn adjusted to 200\n\nPawnStructure adjusted to -50\n");
}

// The weights scale evaluation terms; no value that the option accepts may break the
// search.
// Weights are held within +-10000, which keeps the evaluation's sums within int.
TEST(UciSetOption, ExtremeWeightsStillGiveALegalMove) {
    const std::pair<const char*, const char*> cases[] = {{"2147483647", "10000"}, {"-2147483648", "-10000"}};
    for (const auto& [value, held] : cases) {
        SCOPED_TRACE(value);
        EngineProcess e;
        startUci(e);
        for (const char* name : {"KingSafety", "PassedPawn", "PawnStructure"})
            e.send(std::string("setoption name ") + name + " value " + value + "\n");
        const std::string out = withoutProgress(untilBestmove(e, "position startpos\ngo depth 3\n"));
        EXPECT_NE(out.find(std::string("\nPawnStructure adjusted to ") + held + "\n"), std::string::npos);
        expectWithStartMoves(out.substr(out.find(kUntimed)), kUntimed + "\nbestmove ****\n");
    }
}

// Scores above 9000 are read as mates; an evaluation beyond them (many passed pawns at
// the highest weights) must not leave the search without a line or with a king move.
TEST(UciGo, EvaluationStaysBelowTheMateScores) {
    EngineProcess e;
    startUci(e);
    for (const char* name : {"KingSafety", "PassedPawn", "PawnStructure"})
        e.send(std::string("setoption name ") + name + " value 10000\n");
    const std::string out = untilBestmove(e, "position fen 7k/PPPPPP2/8/8/8/8/8/K7 w - - 0 1\ngo depth 2\n");
    // Every iteration has a line to show and a score inside the window.
    static const std::regex info("info depth [0-9]+ score cp (-?[0-9]+) nodes [0-9]+ depth [0-9]+ pv( [a-h][1-8][a-h][1-8][qrbh]?)+\n");
    const std::string lines = withoutTimes(out);
    int seen = 0;
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), info); it != std::sregex_iterator(); ++it) {
        EXPECT_LT(std::abs(std::stoi((*it)[1])), 10000) << it->str();
        ++seen;
    }
    EXPECT_EQ(seen, 2) << out;
    EXPECT_EQ(out.find("bestmove a1"), std::string::npos) << out;
}

// A line longer than the reader takes at once: its first part runs, the rest never does.
TEST(UciCommands, RestOfAnOverlongLineIsDropped) {
    std::string head = "position startpos";
    head.resize(65535, ' ');
    const Session s = runUci(head + "isready\n" + "isready\n");
    EXPECT_EQ(s.output, "\nline too long, the rest is dropped\nreadyok\n");
}

// "go depth 0" searches nothing: it reports (and plays) the first legal move in
// generation order, which tells which position the dialogue has set up.
TEST(UciPosition, SetsUpThePositionThatGoMovesFrom) {
    struct Case {
        const char* commands;
        const char* move;
    };
    const Case cases[] = {
        {"", "b1c3"},  // the dialogue starts from the start position
        {"position startpos moves b1c3 g8f6\n", "a1b1"},
        {"position moves b1c3 g8f6\n", "a1b1"},
        {"position anything moves b1c3   g8f6\n", "a1b1"},
        {"position fen rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves b1c3 g8f6\n", "a1b1"},
        {"position startpos moves b1c3 g8f6\nucinewgame\n", "b1c3"},
        // A refused FEN keeps the position and plays none of its moves.
        {"position startpos moves b1c3 g8f6\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1 moves c3e4\n", "a1b1"},
        {"position startpos moves b1c3 g8f6\nposition fen 4k3/8/8/8/8/8/8/8 w - - 0 1\n", "a1b1"},
        // Black would be in check with White to move: the king could be taken.
        {"position startpos moves b1c3 g8f6\nposition fen 4k3/pp6/8/7r/8/8/4Q3/4K3 w - - 0 1 moves e2e8\n", "a1b1"},
        // Promotions with each letter; "n" is not a promotion letter.
        {"position fen k7/2P5/1K6/8/8/8/8/8 w - - 0 1 moves c7c8q\n", "0000"},
        {"position fen k7/2P5/1K6/8/8/8/8/8 w - - 0 1 moves c7c8r\n", "0000"},
        {"position fen k7/2P5/1K6/8/8/8/8/8 w - - 0 1 moves c7c8b\n", "a8b8"},
        {"position fen k7/2P5/1K6/8/8/8/8/8 w - - 0 1 moves c7c8h\n", "a8b8"},
        {"position fen k7/2P5/1K6/8/8/8/8/8 w - - 0 1 moves c7c8h a8b8\n", "b6c6"},
        {"position fen k7/2P5/1K6/8/8/8/8/8 w - - 0 1 moves c7c8n\n", "b6c6"},
        {"position fen k7/2P5/1K6/8/8/8/8/8 w - - 0 1 moves c7c8\n", "b6c6"},
        // Mate and stalemate: there is no move to report.
        {"position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1\n", "0000"},
        {"position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1\n", "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        const std::string out = runUci(std::string(c.commands) + "go depth 0\n").output;
        const std::string reply = kUntimed + "\nbestmove " + c.move + "\n";
        ASSERT_GE(out.size(), reply.size()) << out;
        EXPECT_EQ(out.substr(out.size() - reply.size()), reply) << out;
    }
}

TEST(UciPosition, RefusedMovesAreReportedLoggedAndPassedOver) {
    // e2e5 is no move; e9e1 is no square; e2d2 would leave the king to the rook on e7.
    const std::string line1 = "position startpos moves b1c3 e2e5 g8f6 e9e1\n";
    const std::string line2 = "position fen 4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1 moves e2d2 e1d1\n";
    const std::string line3 = "position fen 8/8/8/8/8/8/8/8 w - - 0 1\n";
    const Session s = runUci(line1 + "go depth 0\n" + line2 + "go depth 0\n" + line3);
    EXPECT_EQ(s.output, "\nILLEGAL PARSE : e9e1" + kUntimed + "\nbestmove a1b1\n" +
                            "\nillegal move!" + kUntimed + "\nbestmove e7e6\n" +
                            "\n FEN ILLEGAL NUM. Position unchanged.");
    EXPECT_EQ(s.log, "\nnot understood" + line1 + "\nnot understood e9e1\n\nnot understood" + line2);
}

// Each refused move of one line adds a few bytes to the log, not the whole line again.
TEST(UciPosition, LogGrowsWithTheLineNotWithItsSquare) {
    std::string junk = "position startpos moves " + std::string(20000, 'z') + "\n";
    std::string legal = "position startpos moves";  // every fifth move is refused
    while (legal.size() < 20000) legal += " b1c3 b8c6 c3b1 c6b8 e2e5";
    legal += "\n";
    for (const std::string* line : {&junk, &legal}) {
        const Session s = runUci(*line + "isready\n");
        EXPECT_TRUE(s.output.ends_with("readyok\n"));
        EXPECT_TRUE(s.log.starts_with("\nnot understood" + *line));
        EXPECT_LT(s.log.size(), 6 * line->size());
    }
}

// Output is held in a buffer: what was written goes out, whole and in order, before the
// engine waits for input and while a search runs, however many pieces a reply has.
TEST(UciOutput, RepliesWholeAndInOrderWhileTheEngineWaits) {
    EngineProcess e;
    e.send("foo\n");
    EXPECT_EQ(e.readUntil("'quit'", kTimeoutMs), startupText() + "\nunknown command foo use 'uci' or 'quit'");
    e.send("uci\n");
    EXPECT_EQ(e.readUntil("uciok\n", kTimeoutMs), kHandshake);

    // Ten thousand refused moves, each named in its own message.
    std::string line = "position startpos moves", refusals;
    for (int i = 0; i < 10000; ++i) {
        const std::string text = {static_cast<char>('i' + i % 16), static_cast<char>('0' + i / 16 % 10),
                                  static_cast<char>('i' + i / 160 % 16), static_cast<char>('0' + i / 2560)};
        line += " " + text;
        refusals += "\nILLEGAL PARSE : " + text;
    }
    e.send(line + "\nisready\n");
    EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs), refusals + "readyok\n");

    // Progress lines of a search that waits for nothing but "stop".
    e.send("go infinite\n");
    bool found = false;
    EXPECT_EQ(e.readUntil("info depth 2 ", kTimeoutMs, &found).substr(0, kUntimed.size()), kUntimed);
    EXPECT_TRUE(found);
    e.send("stop\n");
    untilBestmove(e);
    e.send("quit\n");
    EXPECT_EQ(e.readToEnd(kTimeoutMs), "");
    EXPECT_EQ(e.wait(kTimeoutMs), 0);
}

TEST(UciGo, DepthSixFromTheStartRepeatsExactly) {
    EngineProcess e;
    startUci(e);
    EXPECT_EQ(withoutTimes(untilBestmove(e, "position startpos\ngo depth 6\n")),
              kUntimed +
                  "info depth 1 score cp 80 nodes 73 depth 1 pv g1e5\n"
                  "info depth 2 score cp 0 nodes 551 depth 2 pv g1e5 b8d4\n"
                  "info depth 3 score cp 46 nodes 3804 depth 3 pv b1c3 b8d4 g1e5\n"
                  "info depth 4 score cp 14 nodes 18148 depth 4 pv b1a3 d7d6 a3c4 b8d7 g1d7 c8d7\n"
                  "info depth 5 score cp 41 nodes 76079 depth 5 pv b1d5 b8d4 d5f4 d4f5 g1e5 f5d1 f4d8 d1f2 d8f7 f2h1 f7h8\n"
                  "info depth 6 score cp 33 nodes 178286 depth 6 pv b1d5 e7e6 d5f4 g8e7 f4h8 e7h1\n"
                  "\nbestmove b1d5\n");
}

TEST(UciGo, RootWithoutLegalMoveReportsTheNullMove) {
    struct Case {
        const char* fen;
        const char* go;
        const char* allocated;
    };
    const Case cases[] = {
        {"k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", "go depth 3\n", "1.28e+08"},
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", "go movetime 150\n", "-50"},
        {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", "go wtime 3000 btime 3000\n", "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        EngineProcess e;
        startUci(e);
        const std::string out = untilBestmove(e, std::string("position fen ") + c.fen + "\n" + c.go);
        EXPECT_EQ(withoutProgress(out), std::string("\nallocated ") + c.allocated + "\n\nbestmove 0000\n");
        EXPECT_GE(progressLines(out), 3);
    }
}

// A dead root finishes every iteration at once; an absurd depth limit is held at 10000
// iterations, so that the root depth stays within range.
TEST(UciGo, HugeDepthOnADeadRootEndsAtTheDepthCap) {
    EngineProcess e;
    startUci(e);
    const std::string out = untilBestmove(e, "position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1\ngo depth 2147483647\n");
    EXPECT_EQ(progressLines(out), 10000);
    EXPECT_NE(out.find("info depth 10000 score cp -10000 "), std::string::npos);
    EXPECT_EQ(withoutProgress(out), "\nallocated 1.28e+08\n\nbestmove 0000\n");
}

TEST(UciGo, DepthLimitGivesThatManyIterations) {
    EngineProcess e;
    startUci(e);
    const std::string out = untilBestmove(e, "position startpos moves e2e4 e7e5\ngo depth 4 wtime 10 btime 10\n");
    EXPECT_EQ(progressLines(out), 4) << out;
    EXPECT_EQ(out.substr(0, kUntimed.size()), kUntimed);
}

// The budget line of each "go"; the long searches are stopped once it has appeared.
TEST(UciGo, BudgetComesFromTheClocks) {
    struct Case {
        const char* commands;
        const char* allocated;
    };
    const Case cases[] = {
        {"go wtime 60000 btime 60000\n", "1999"},
        {"go wtime 60000 btime 60000 movestogo 20\n", "2000"},
        {"GO WTIME 60000 BTIME 60000 MOVESTOGO 20\n", "2000"},
        {"go   wtime  60000 btime 60000   winc 1000 binc 2000\n", "3000"},
        {"position startpos moves e2e4\ngo wtime 60000 btime 90000 winc 1000 binc 2000\n", "5000"},
        {"go wtime 60000 btime 60000 movestogo 0\n", "1999"},
        {"go movetime 2500 wtime 60000 btime 60000\n", "2300"},
        {"go infinite wtime 60000 btime 60000\n", "1.28e+08"},
        {"go ponder wtime 60000 btime 60000\n", "1.28e+08"},
        // One clock missing: untimed.
        {"go wtime 60000 winc 1000\n", "1.28e+08"},
        // A value keyword at the end of the line keeps its reset value.
        {"go wtime 60000 btime\n", "1.28e+08"},
        {"go searchmoves e2e4 mate 3 nodes 100 wtime 60000 btime 60000\n", "1999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        EngineProcess e;
        startUci(e);
        const std::string line = std::string("\nallocated ") + c.allocated + "\n";
        e.send(c.commands);
        EXPECT_EQ(readLines(e, 2), line);
        const std::string out = untilBestmove(e, "stop\n");
        EXPECT_NE(out.find(" had an interrupt stop\n\nbestmove "), std::string::npos) << out;
    }
}

// A clock given below zero has run out: the budget is nothing and the move comes at
// once, where it used to wait for a "stop" that a match runner never sends. The read
// waits 5 s; the search alone would take days.
TEST(UciGo, ClockBelowZeroMovesAtOnce) {
    constexpr int kPromptMs = 5000;
    const char* cases[] = {
        "go wtime -100 btime 60000\n",
        "go wtime -100\n",  // the other clock missing
        "go wtime -1 btime -1 winc 1000 binc 1000\n",
        "position startpos moves e2e4\ngo wtime 60000 btime -100\n",
    };
    for (const char* go : cases) {
        SCOPED_TRACE(go);
        EngineProcess e;
        startUci(e);
        e.send(go);
        bool found = false;
        const std::string out = e.readUntil("\nbestmove ", kPromptMs, &found);
        EXPECT_TRUE(found) << out;
        EXPECT_EQ(out.rfind("\nallocated 0\n", 0), 0u) << out;
    }
    // A ponder search waits for "ponderhit", then the run-out clock ends it at once.
    EngineProcess e;
    startUci(e);
    e.send("go ponder wtime -100 btime 60000\n");
    EXPECT_EQ(readLines(e, 2), kUntimed);
    e.send("ponderhit\n");
    bool found = false;
    const std::string out = e.readUntil("\nbestmove ", kPromptMs, &found);
    EXPECT_TRUE(found) << out;
}

TEST(UciGo, ShortMoveTimeEndsTheSearchByItself) {
    const std::pair<const char*, const char*> cases[] = {{"go movetime 150\n", "-50"}, {"go movetime 300\n", "100"}};
    for (const auto& [go, allocated] : cases) {
        SCOPED_TRACE(go);
        EngineProcess e;
        startUci(e);
        const std::string out = withoutProgress(untilBestmove(e, go));
        expectWithStartMoves(std::regex_replace(out, std::regex("\ntimeup\n"), ""),
                             std::string("\nallocated ") + allocated + "\n\nbestmove ****\n");
    }
}

// Thirty queens make the longest move lists there are; the search must stay within
// its move stack and still answer with a move of the position.
TEST(UciGo, CrowdedPositionStaysWithinTheMoveStack) {
    EngineProcess e;
    startUci(e);
    const std::string out =
        untilBestmove(e, "position fen qqqqqqqk/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQQQQK w - - 0 1\ngo movetime 500\n");
    EXPECT_NE(out.find("\nbestmove "), std::string::npos);
    e.send("isready\n");
    EXPECT_EQ(e.readUntil("readyok\n", kTimeoutMs), "readyok\n");
}

TEST(UciSearch, StopEndsAnInfiniteSearchAndItsMoveIsNotPlayed) {
    EngineProcess e;
    startUci(e);
    e.send("position startpos\ngo infinite\n");
    sendDuringSearch(e, "stop\n");
    expectWithStartMoves(withoutProgress(untilBestmove(e)), " had an interrupt stop\n\nbestmove ****\n");
    EXPECT_EQ(untilBestmove(e, "go depth 0\n"), kUntimed + "\nbestmove b1c3\n");
}

TEST(UciSearch, PonderhitTurnsPonderingIntoATimedSearch) {
    EngineProcess e;
    startUci(e);
    e.send("position startpos\ngo ponder wtime 1000 btime 1000\n");
    EXPECT_EQ(readLines(e, 2), kUntimed);
    bool ended = true;
    sendDuringSearch(e, "");
    e.readUntil("bestmove", 300, &ended);
    EXPECT_FALSE(ended) << "a ponder search ends only on ponderhit, stop or quit";

    e.send("ponderhit\n");
    const std::string out = untilBestmove(e);
    EXPECT_NE(out.find(" had a phit\n"), std::string::npos) << out;
    // The move was played: Black is to move.
    EXPECT_EQ(untilBestmove(e, "go depth 0\n"), kUntimed + "\nbestmove a7a6\n");
}

// Lines that arrive while the engine searches: the first ends the search (unless it
// is ponderhit), and all of them are then executed in order.
TEST(UciSearch, LinesSentDuringASearchAreExecutedAfterIt) {
    struct Case {
        const char* sent;
        const char* expected;  // after the progress lines
    };
    const Case cases[] = {
        {"isready\n", " had a ufo isready\n\nbestmove ****\nreadyok\n"},
        {"stop\nisready\n", " had an interrupt stop\n\nbestmove ****\nreadyok\n"},
        {"isready\nposition startpos moves e2e4\ngo depth 0\nisready\n",
         " had a ufo isready\n\nbestmove ****\nreadyok\n\nallocated 1.28e+08\n\nbestmove a7a6\nreadyok\n"},
        {"stop\ngo depth 0\n", " had an interrupt stop\n\nbestmove ****\n\nallocated 1.28e+08\n\nbestmove b1c3\n"},
        {"foo\nisready\n", " had a ufo foo\n\nbestmove ****\n\nunknown command foo\nreadyok\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        EngineProcess e;
        startUci(e);
        e.send("position startpos\ngo infinite\n");
        // "quit" comes last, so the reply ends with the replies to the lines before it.
        sendDuringSearch(e, std::string(c.sent) + "quit\n");
        const std::string out = e.readToEnd(kTimeoutMs);
        expectWithStartMoves(withoutProgress(out), c.expected);
        EXPECT_EQ(e.wait(kTimeoutMs), 0);
    }
}

TEST(UciSearch, QuitOrEndOfInputDuringASearchEndsTheProgram) {
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "end of input");
        EngineProcess e;
        startUci(e);
        e.send("position startpos\ngo infinite\n");
        sendDuringSearch(e, quit ? "quit\n" : "");
        if (!quit) e.closeInput();
        const std::string out = withoutProgress(e.readToEnd(kTimeoutMs));
        EXPECT_EQ(out, quit ? " had an interrupt  quit" : "");
        EXPECT_EQ(e.wait(kTimeoutMs), 0);
    }
}

}  // namespace
