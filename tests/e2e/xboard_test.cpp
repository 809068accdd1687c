// SPDX-License-Identifier: GPL-3.0-or-later
// The XBoard dialogue, driven through pipes as an interface drives it. Replies are
// compared byte for byte; the engine's own choice of move is masked where the
// position leaves it more than one, so that evaluation changes do not move the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/engine_process.h"

namespace {

constexpr int kTimeoutMs = 10000;

// What "pr" shows for the start position of a fresh game.
const std::string kStartBoard =
    "\n  r  n  b  q  k  b  n  r"
    "\n  p  p  p  p  p  p  p  p"
    "\n  .  .  .  .  .  .  .  ."
    "\n  .  .  .  .  .  .  .  ."
    "\n  .  .  .  .  .  .  .  ."
    "\n  .  .  .  .  .  .  .  ."
    "\n  P  P  P  P  P  P  P  P"
    "\n  R  N  B  Q  K  B  N  R"
    "\n Castle Flags KQkq"
    "\n en_pas -"
    "\n hashkey 2894574451187332974"
    "\n side = w"
    "\n majors = 16"
    "\n ply = 0"
    "\n wk = e1"
    "\n bk = e8"
    "\n white material = 4530 black material = 4530 (diff = 0)"
    "\n fifty = 0\n\n";

const std::string kFeatures =
    "feature usermove=1\nfeature ping=1\nfeature setboard=1\nfeature reuse=1\n"
    "feature colors=0\nfeature variants=\"fairy\"\nfeature name=0\nfeature done=1\n";

const std::string kUntimed = "\nallocated 1.28e+08\n";

std::string maskMoves(const std::string& s) {
    static const std::regex move("\nmove [a-h][1-8][a-h][1-8][qrbh]?\n");
    return std::regex_replace(s, move, "\nmove ****\n");
}

// Whether a timed search ends on the clock or by its iteration rule depends on the
// machine's speed.
std::string dropTimeUp(const std::string& s) {
    static const std::regex timeUp("\ntimeup\n");
    return std::regex_replace(s, timeUp, "");
}

std::string maskKeys(const std::string& s) {
    static const std::regex key("hashkey [0-9]+");
    return std::regex_replace(s, key, "hashkey #");
}

// One engine in the XBoard dialogue, past its greeting.
class Xboard {
public:
    // `ini`, when given, is the settings file, in place before the dialogue starts;
    // `sizeLines` what the engine then says about the table.
    explicit Xboard(const std::optional<std::string>& ini = std::nullopt, const std::string& sizeLines = "") {
        if (ini) engine_.writeFile("Vorn.ini", *ini);
        engine_.send("xboard\n");
        greeting_ = readUntil(startupText() + sizeLines + "\n");
    }

    const std::string& greeting() const { return greeting_; }

    std::string readUntil(const std::string& text) {
        bool found = false;
        std::string out = engine_.readUntil(text, kTimeoutMs, &found);
        EXPECT_TRUE(found) << "never saw \"" << text << "\" in:\n" << out;
        return out;
    }

    void send(const std::string& lines) { engine_.send(lines); }
    EngineProcess& engine() { return engine_; }
    bool interrupt() { return engine_.interrupt(); }

    // Sends `lines` and a ping; returns all that came before the pong. For lines that
    // start no search: a ping that arrives during one would end it.
    std::string say(const std::string& lines) {
        const std::string n = std::to_string(++pings_);
        send(lines + "ping " + n + "\n");
        std::string out = readUntil("pong " + n + "\n");
        const std::string tail = "received ping\npong " + n + "\n";
        if (out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0)
            out.resize(out.size() - tail.size());
        return out;
    }

    // Sends lines that make the engine move; returns everything up to the end of the
    // pass after the move, with the move masked.
    std::string play(const std::string& lines, bool mask = true) {
        send(lines);
        std::string out = readUntil("\nmove ");
        out += readUntil("\n");
        out += say("");
        out = dropTimeUp(out);
        return mask ? maskMoves(out) : out;
    }

    std::string board() {
        const std::string out = say("pr\n");
        const size_t at = out.find("received pr\n");
        return at == std::string::npos ? out : out.substr(at + 12);
    }

    int quit() {
        send("quit\n");
        const std::string rest = engine_.readToEnd(kTimeoutMs);
        EXPECT_TRUE(rest.ends_with("received quit\n")) << rest;
        return engine_.wait(kTimeoutMs);
    }

private:
    EngineProcess engine_;
    std::string greeting_;
    int pings_ = 0;
};

TEST(XboardStart, SettingsFileSizesTheTableAtEntry) {
    struct Row {
        const char* name;
        std::optional<std::string> ini;  // none: no settings file
        std::string sizeLines;
    };
    using namespace std::string_literals;
    const std::string sized64 = "\nnumelem set to 64\nnumelem = 2666666\nHash size 64000 kB\n";
    const Row rows[] = {
        {"no file", std::nullopt, ""},
        {"plain", "64\n", sized64},
        {"four characters", "12345\n", "\nnumelem set to 1234\nnumelem = 51416666\nHash size 1.234e+06 kB\n"},
        // As Windows editors and PowerShell save it.
        {"UTF-8 with a mark", "\xEF\xBB\xBF" "64\r\n", sized64},
        {"UTF-16 LE with a mark", "\xFF\xFE" "6\0" "4\0" "\r\0\n\0"s, sized64},
        {"UTF-16 BE with a mark", "\xFE\xFF" "\0" "6\0" "4\0\r\0\n"s, sized64},
        {"UTF-16, four characters", "\xFF\xFE" "1\0" "2\0" "3\0" "4\0" "5\0"s,
         "\nnumelem set to 1234\nnumelem = 51416666\nHash size 1.234e+06 kB\n"},
        {"UTF-16 beyond ASCII", "\xFF\xFE" "6\0" "\x36\x06" "4\0"s, "\nnumelem set to 6\nnumelem = 250000\nHash size 6000 kB\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Xboard x(r.ini, r.sizeLines);
        EXPECT_EQ(x.greeting(), startupText() + r.sizeLines + "\n");
        EXPECT_EQ(x.quit(), 0);
    }
}

// XBoard sends SIGINT to an engine that has not declined it in its features.
TEST(XboardStart, InterruptSignalDoesNotEndTheProgram) {
    Xboard x;
    if (!x.interrupt()) GTEST_SKIP() << "no interrupt signal to send here";
    EXPECT_EQ(x.say("hint\n"), "received hint\n");
    EXPECT_EQ(x.quit(), 0);
}

// A game opened the way an interface opens one: the handshake, a clock, the engine
// moving first, then its reply to the user's move.
TEST(XboardStart, GameOpenedAsAnInterfaceOpensIt) {
    Xboard x;
    EXPECT_EQ(x.say("protover 2\naccepted usermove\nnew\nvariant fairy\nlevel 40 5 0\nnopost\n"),
              kFeatures +
                  "received protover\nreceived accepted\nreceived new\nreceived variant\nreceived level\n"
                  "movestogo = 40\nreceived nopost\n");
    // (3000 + 40 * -1) / 40 - 999 ms, as the increments are unset: one iteration each.
    x.say("time 300\notim 300\n");
    EXPECT_EQ(x.play("go\n"), "received go\n\nallocated -925\n\nmove ****\n movestogo 39\n\n");
    x.say("time 300\notim 300\n");
    // Legal after any first move of White's; (3000 + 39 * -1) / 39 - 999 ms.
    EXPECT_EQ(x.play("usermove b8a6\n"), "received usermove\n\nallocated -923.077\n\nmove ****\n movestogo 38\n\n");
    EXPECT_EQ(x.quit(), 0);
}

TEST(XboardStart, EndOfInputEndsTheProgram) {
    const RunResult r = runEngine("xboard\nnew\n");
    EXPECT_EQ(r.output, startupText() + "\nreceived new\n");
    EXPECT_EQ(r.status, 0);
}

// Each command word against its reply, compared over the leading characters that the
// dialogue fixes for it.
TEST(XboardCommands, EchoesAndPrefixCounts) {
    struct Row {
        const char* line;
        std::string reply;
    };
    const Row rows[] = {
        {"xboard", "received xboard"},  // no line end: the interface sent it first
        {"XBoard2", "received XBoard2"},
        {"protover 2", kFeatures + "received protover\n"},
        {"variant fairy", "received variant\n"},
        {"VARIANTS", "received VARIANTS\n"},
        {"accepted usermove", "received accepted\n"},
        {"acceptance", "received acceptance\n"},
        {"levels 40 5 0", "\nerror levels 40 5 0\n"},
        {"lev 40 5 0", "\nerror lev 40 5 0\n"},
        {"force", "received force\n"},
        {"forceful", "received forceful\n"},
        {"forc", "\nerror forc\n"},
        {"sd 6", "depth set to 6\nreceived sd\n"},
        {"sd", "depth set to 0\nreceived sd\n"},
        {"st 10", "movetime 10000\nreceived st\n\n"},
        {"stop", "movetime 0\nreceived stop\n\n"},
        {"time 6000", "received time\ntime 6000\n\n"},
        {"otim 5000", "received otim\notim 5000\n\n"},
        {"timex 12", "received timex\ntime  12\n\n"},  // the argument is taken 5 characters in
        {"ping 7", "received ping\npong 7\n"},
        {"PING", "received PING\npong 0\n"},
        {"draw", ""},  // no echo, and the start position can still be won
        {"hint", "received hint\n"},
        {"result 1-0 {White mates}", "received result\n"},
        {"bk", "received bk\n"},
        {"bkz", "received bkz\n"},
        {"hard", "received hard\n"},
        {"easy", "received easy\n"},
        {"post", "received post\n"},
        {"pos", "\nerror pos\n"},
        {"nopost", "received nopost\n"},
        {"nopoX", "received nopoX\n"},
        {"nop", "\nerror nop\n"},
        {"name Someone", "received name\n"},
        {"computer", "received computer\n"},
        {"COMPiler", "received COMPiler\n"},
        {"random", "received random\n"},
        {"randy", "received randy\n"},
        {"usermove", "\nno pv movereceived usermove\n"},
        {"newer", "received newer\n"},
        {"g", "\nerror g\n"},
        {"hello world", "\nerror hello world\n"},
    };
    Xboard x;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(x.say(std::string(r.line) + "\n"), r.reply);
    }
    EXPECT_EQ(x.quit(), 0);
}

TEST(XboardBoard, DisplayOfTheStartAndOfASetUpPosition) {
    Xboard x;
    EXPECT_EQ(x.say("PRINT\n"), "received PRINT\n" + kStartBoard);

    const std::string fen = "4k2r/8/8/3pP3/8/8/8/R2QK3 w Qk d6 7 30";
    const std::string shown =
        "\n  .  .  .  .  k  .  .  r"
        "\n  .  .  .  .  .  .  .  ."
        "\n  .  .  .  .  .  .  .  ."
        "\n  .  .  .  p  P  .  .  ."
        "\n  .  .  .  .  .  .  .  ."
        "\n  .  .  .  .  .  .  .  ."
        "\n  .  .  .  .  .  .  .  ."
        "\n  R  .  .  Q  K  .  .  ."
        "\n Castle Flags Qk"
        "\n en_pas d6"
        "\n hashkey #"
        "\n side = w"
        "\n majors = 5"
        "\n ply = 0"
        "\n wk = e1"
        "\n bk = e8"
        "\n white material = 1490 black material = 590 (diff = 900)"
        "\n fifty = 7\n\n";
    const std::string set = x.say("setboard " + fen + "\n");
    EXPECT_EQ(maskKeys(set), shown);

    // A refused text leaves the position as it was, and the dialogue goes on.
    EXPECT_EQ(x.say("setboard 8/8/8/8/8/8/8/8 w - - 0 1\n"), "\n FEN ILLEGAL NUM. Position unchanged." + set);
    EXPECT_EQ(x.board(), set);
    EXPECT_EQ(x.quit(), 0);
}

TEST(XboardBoard, UndoAndRemoveTakeBackOnlyWhatWasPlayed) {
    struct Row {
        int played;
        const char* command;
        std::vector<int> shown;  // the boards displayed, by number of moves on them
    };
    const Row rows[] = {
        {0, "undo", {0}},       {0, "remove", {0}},       {1, "undo", {1, 0}},
        {1, "remove", {1, 0}},  {2, "undo", {2, 1}},      {2, "remove", {2, 1, 0}},
    };
    const char* moves[] = {"e2e4", "e7e5"};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " after " + std::to_string(r.played));
        Xboard x;
        x.say("force\n");
        std::vector<std::string> boards{x.board()};
        for (int i = 0; i < r.played; ++i) {
            x.say(std::string("usermove ") + moves[i] + "\n");
            boards.push_back(x.board());
        }
        std::string expected = std::string("received ") + r.command + "\n";
        for (int n : r.shown) expected += boards[n];
        EXPECT_EQ(x.say(std::string(r.command) + "\n"), expected);
        EXPECT_EQ(x.board(), boards[r.shown.back()]);
    }
}

TEST(XboardPlay, NewThenUserMoveIsAnswered) {
    Xboard x;
    x.say("new\nnopost\nsd 2\n");
    EXPECT_EQ(x.play("usermove e2e4\n"), "received usermove\n" + kUntimed + "\nmove ****\n\n");
    EXPECT_NE(x.board().find("\n side = w"), std::string::npos);
    EXPECT_EQ(x.quit(), 0);
}

// With its legality test off the interface knows a move was refused only from the
// protocol's "Illegal move" line, after the engine's own words; without it the move
// stays on its board and the engine's clock runs for ever. Nothing is played, and the
// engine, to move after a move of the user's, waits for the next one.
TEST(XboardPlay, RefusedMovesAreAnsweredIllegalMove) {
    const struct {
        const char* line;
        std::string reply;
    } rows[] = {
        {"usermove a1a5", "\nnot understooda1a5\nIllegal move: a1a5\nreceived usermove\n"},  // over its own pawn
        {"usermove e2e5", "\nnot understoode2e5\nIllegal move: e2e5\nreceived usermove\n"},
        {"usermove e7e8q", "\nnot understoode7e8q\nIllegal move: e7e8q\nreceived usermove\n"},
        {"usermove  a1a5", "\nno pv movereceived usermove\n"},  // not move text: no move to take back
        {"a1a5", "\nerror a1a5\nIllegal move: a1a5\n"},
        {"e2e4", "\nerror e2e4\nIllegal move: e2e4\n"},  // legal, but only "usermove" plays
        {"e7e8q extra", "\nerror e7e8q extra\nIllegal move: e7e8q\n"},
    };
    Xboard x;
    x.say("new\nnopost\nsd 1\n");
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(x.say(std::string(r.line) + "\n"), r.reply);
    }
    EXPECT_EQ(maskKeys(x.board()), maskKeys(kStartBoard));
    EXPECT_EQ(x.play("usermove e2e4\n"), "received usermove\n" + kUntimed + "\nmove ****\n\n");

    // A move that leaves the own king in check: the engine's two lines, then the refusal.
    x.say("force\n");
    x.say("setboard 4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1\n");
    EXPECT_EQ(x.say("usermove e2d2\n"),
              "\nillegal move!\nnot understoode2d2\nIllegal move: e2d2\nreceived usermove\n");
    EXPECT_EQ(x.quit(), 0);
}

// The last line may come without a line end; the refusal still stands on a line of its own.
TEST(XboardPlay, RefusedMoveOnAnUnendedLastLine) {
    const RunResult r = runEngine("xboard\nforce\nusermove a1a5");
    EXPECT_EQ(r.output, startupText() + "\nreceived force\n\nnot understooda1a5\nIllegal move: a1a5\nreceived usermove\n");
    EXPECT_EQ(r.status, 0);
}

TEST(XboardPlay, GoPlaysTheSideToMoveFromThere) {
    Xboard x;
    // White's only legal move is the capture of the rook.
    x.say("setboard k7/8/8/8/8/8/1r6/K7 w - - 0 1\nnopost\nsd 2\n");
    EXPECT_EQ(x.play("go\n", false), "received go\n" + kUntimed + "\nmove a1b2\n\n");
    // Still white: a black move is answered. Two bare kings are announced on every pass.
    const std::string drawn = "\n1/2-1/2 (insufficient material)\n";
    EXPECT_EQ(x.play("usermove a8a7\n"), drawn + "received usermove\n" + drawn + kUntimed + "\nmove ****\n\n");
    EXPECT_EQ(x.quit(), 0);
}

TEST(XboardPlay, WhiteBlackAndForceChooseTheEngineSide) {
    Xboard x;
    x.say("new\nnopost\nsd 2\n");
    EXPECT_EQ(x.play("white\n"), "received white\n" + kUntimed + "\nmove ****\n\n");
    EXPECT_EQ(x.play("black\n"), "received black\n" + kUntimed + "\nmove ****\n\n");
    // Black to move again after the take-back, but the engine only records now.
    const std::string forced = x.say("force\nundo\n");
    EXPECT_TRUE(forced.starts_with("received force\nreceived undo\n")) << forced;
    EXPECT_EQ(forced.find("allocated"), std::string::npos) << forced;
    const std::string waiting = x.say("undo\nblack\n");  // white to move: the engine waits
    EXPECT_TRUE(waiting.ends_with(kStartBoard + "received black\n")) << waiting;
    EXPECT_EQ(x.play("white\n"), "received white\n" + kUntimed + "\nmove ****\n\n");
    EXPECT_EQ(x.quit(), 0);
}

// With "post" every finished iteration of a fixed-depth search shows one line: depth,
// score, centiseconds and nodes, then the principal variation, separated by single blanks.
// From a fresh process the search repeats exactly, so everything but the time is fixed.
TEST(XboardThinking, PostShowsEveryIterationOfAFixedDepthSearch) {
    const struct {
        const char* setUp;
        const char* lines;  // with each time field written "#"
        const char* move;
    } cases[] = {
        {"new\npost\nsd 4\n",
         "1 80 # 73 g1e5\n"
         "2 0 # 551 g1e5 b8d4\n"
         "3 46 # 3804 b1c3 b8d4 g1e5\n"
         "4 14 # 18148 b1a3 d7d6 a3c4 b8d7 g1d7 c8d7\n",
         "b1a3"},
        // Mate in one: the mate score from the first iteration on, a one-move variation.
        {"setboard 6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1\npost\nsd 3\n",
         "1 9999 # 35 d1d8\n"
         "2 9999 # 88 d1d8\n"
         "3 9999 # 140 d1d8\n",
         "d1d8"},
    };
    static const std::regex form("(?:[0-9]+ -?[0-9]+ [0-9]+ [0-9]+(?: [a-h][1-8][a-h][1-8][qrbh]?)+\n)+");
    static const std::regex time("^([0-9]+ -?[0-9]+) [0-9]+ ", std::regex::multiline);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setUp);
        Xboard x;
        x.say(c.setUp);
        const std::string out = x.play("go\n", false);
        const std::string head = "received go\n" + kUntimed;
        ASSERT_TRUE(out.starts_with(head)) << out;
        const size_t moveAt = out.find("\nmove ");
        ASSERT_NE(moveAt, std::string::npos) << out;
        const std::string lines = out.substr(head.size(), moveAt - head.size());
        EXPECT_TRUE(std::regex_match(lines, form)) << lines;
        EXPECT_EQ(std::regex_replace(lines, time, "$1 # "), c.lines);
        const std::string move = "\nmove " + std::string(c.move) + "\n";
        EXPECT_EQ(out.substr(moveAt, move.size()), move);
        EXPECT_EQ(x.quit(), 0);
    }
}

// What the clock commands make of the time for a move, step by step on one engine per
// case: a "say" step's reply, or a "play" step's pass up to its move (masked).
TEST(XboardClock, ClockCommandsSetTheTimeForAMove) {
    enum Kind { SAY, PLAY };
    struct Step {
        Kind kind;
        const char* lines;
        const char* reply;  // null: not looked at
    };
    const std::string untimedGo = "received go\n" + kUntimed + "\nmove ****\n";
    const std::string movesToGo1 = untimedGo + " movestogo 1\n\n", movesToGo0 = untimedGo + " movestogo 0\n\n";
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        // 3 s of its own against 60 s: 3000 / 30 - 1 ms whichever colour it plays; the
        // clocks swapped would give 1999. "time" also ends the depth limit of "sd".
        {"time and otim are the engine's and the opponent's clocks",
         {{SAY, "new\nnopost\nsd 6\ntime 300\notim 6000\n", nullptr},
          {PLAY, "usermove e2e4\n", "received usermove\n\nallocated 99\n\nmove ****\n\n"},
          {SAY, "force\nsd 6\ntime 300\notim 6000\n", nullptr},
          {PLAY, "go\n", "received go\n\nallocated 99\n\nmove ****\n\n"},
          {SAY, "st 1\n", nullptr},
          {PLAY, "go\n", "received go\n\nallocated 800\n\nmove ****\n\n"}}},
        // (3000 + 40 * -1) / 40 - 999: the increments stay unset at -1.
        {"level with moves counts down and refills",
         {{SAY, "level 40 5 0\n", "received level\nmovestogo = 40\n"},
          {SAY, "nopost\ntime 300\notim 300\n", nullptr},
          {PLAY, "go\n", "received go\n\nallocated -925\n\nmove ****\n movestogo 39\n\n"},
          {SAY, "level 2 5 0\nnopost\nsd 1\n", nullptr},
          {PLAY, "go\n", movesToGo1.c_str()},
          {PLAY, "go\n", movesToGo0.c_str()},
          {PLAY, "go\n", movesToGo1.c_str()}}},
        // Numbers beyond int are held at its ends instead of being undefined.
        {"level numbers saturate",
         {{SAY, "level 99999999999 5 0\n", "received level\nmovestogo = 2.14748e+09\n"},
          {SAY, "level -99999999999 5 0\n", "received level\nmovestogo = -2.14748e+09\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Xboard x;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.lines);
            const std::string reply = step.kind == SAY ? x.say(step.lines) : x.play(step.lines);
            if (step.reply) {
                EXPECT_EQ(reply, step.reply);
            }
        }
        EXPECT_EQ(x.quit(), 0);
    }
}

// The engine's clock below zero: no time left, so the move comes at once (the read
// waits 5 s; an untimed search would not end in days).
TEST(XboardClock, ClockBelowZeroMovesAtOnce) {
    for (const char* clocks : {"time -100\notim 6000\n", "time -1\n"}) {
        SCOPED_TRACE(clocks);
        Xboard x;
        x.say(std::string("new\nnopost\n") + clocks);
        x.send("usermove e2e4\n");
        bool found = false;
        const std::string out = x.engine().readUntil("\nmove ", 5000, &found);
        EXPECT_TRUE(found) << out;
        EXPECT_EQ(dropTimeUp(out), "received usermove\n\nallocated 0\n\nmove ");
        EXPECT_EQ(x.quit(), 0);
    }
}

// The first part of an overlong line runs; its rest is dropped, never run as a command.
TEST(XboardCommands, RestOfAnOverlongLineIsDropped) {
    Xboard x;
    std::string overlong = "ping 101", longest = "ping 102";
    overlong.resize(65535, ' ');
    longest.resize(65534, ' ');  // with its line end the longest line that is read whole
    EXPECT_EQ(x.say(overlong + "ping 9\n" + longest + "\n"),
              "\nline too long, the rest is dropped\nreceived ping\npong 101\nreceived ping\npong 102\n");
    EXPECT_EQ(x.quit(), 0);
}

TEST(XboardClock, LevelWithIncrementLeavesMovesToGoUnset) {
    Xboard x;
    EXPECT_EQ(x.say("level 0 2 12\n"), "received level\n");
    x.say("nopost\nsd 1\n");
    EXPECT_EQ(x.play("go\n"), "received go\n" + kUntimed + "\nmove ****\n\n");
    // 3000 / 30 + 12000: far too long to wait for, so "force" ends the search.
    x.send("time 300\notim 300\ngo\n");
    EXPECT_EQ(x.readUntil("\nallocated 12100\n"), "received time\ntime 300\n\nreceived otim\notim 300\n\nreceived go\n"
                                                  "\nallocated 12100\n");
    x.send("force\n");
    EXPECT_EQ(x.readUntil("received force\n"), "\nreceived force\n");
    // Minutes:seconds stop the reading at the colon, so the increment of 12 s stays:
    // (3000 + 40 * 12000) / 40 - 999.
    EXPECT_EQ(x.say("level 40 0:30 0\n"), "received level\nmovestogo = 40\n");
    x.say("nopost\n");
    x.send("time 300\notim 300\ngo\n");
    EXPECT_TRUE(x.readUntil("\nallocated ").ends_with("received go\n\nallocated "));
    EXPECT_EQ(x.readUntil("\n"), "11076\n");
    x.send("force\n");
    EXPECT_EQ(x.readUntil("received force\n"), "\nreceived force\n");
    EXPECT_EQ(x.quit(), 0);
}

TEST(XboardPlay, InputDuringASearchEndsItUnplayed) {
    Xboard x;
    x.send("go\n");  // untimed: only input ends it
    x.readUntil(kUntimed);
    x.send("hello\n");
    const std::string cut = x.readUntil("\nerror hello\n");
    EXPECT_EQ(cut.find("move "), std::string::npos) << cut;
    EXPECT_EQ(cut.substr(cut.size() - 14), "\n\nerror hello\n");
    // Still the engine's turn: the search starts again.
    EXPECT_EQ(x.readUntil(kUntimed), kUntimed);
    x.send("force\n");
    const std::string forced = x.readUntil("received force\n");
    EXPECT_EQ(forced.find("move "), std::string::npos) << forced;
    EXPECT_EQ(x.board(), kStartBoard);
    EXPECT_EQ(x.quit(), 0);
}

TEST(XboardGameEnd, MatesEndTheEnginesPlay) {
    struct Row {
        const char* fen;
        const char* mate;
        const char* result;
    };
    const Row rows[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "\n1-0 {white mates}\n"},
        {"r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "a8a1", "\n0-1 {black mates}\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fen);
        Xboard x;
        x.say(std::string("setboard ") + r.fen + "\nnopost\nsd 2\n");
        EXPECT_EQ(x.play("go\n", false),
                  "received go\n" + kUntimed + "\nmove " + r.mate + "\n\n" + r.result);
        // Taken back, the engine's side is to move again, but it plays no more.
        const std::string after = x.say("undo\n");
        EXPECT_EQ(after.find("allocated"), std::string::npos) << after;
        EXPECT_EQ(x.say(""), "");
        EXPECT_EQ(x.quit(), 0);
    }
}

TEST(XboardGameEnd, UserMateAndStalemateStopTheEngine) {
    struct Row {
        const char* fen;
        const char* move;
        std::string result;
    };
    const Row rows[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", "\n1-0 {white mates}\n"},
        {"k7/8/8/8/8/8/1Q6/7K w - - 0 1", "b2b6", "\n1/2-1/2 {stalemate}\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fen);
        Xboard x;
        x.say(std::string("setboard ") + r.fen + "\nnopost\nsd 2\n");
        EXPECT_EQ(x.say(std::string("black\nusermove ") + r.move + "\n"),
                  "received black\nreceived usermove\n" + r.result);
        EXPECT_EQ(x.say(""), r.result);  // announced on every pass, and no search
        EXPECT_EQ(x.quit(), 0);
    }
}

TEST(XboardGameEnd, FiftyMoveRuleCountsTheClockAsWritten) {
    struct Row {
        const char* clock;
        std::string line;
    };
    const Row rows[] = {{"100", ""}, {"101", "\n1/2-1/2 {fifty move rule}\n"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.clock);
        Xboard x;
        const std::string set = x.say(std::string("setboard 4k3/8/8/8/8/8/4P3/4K3 w - - ") + r.clock + " 1\n");
        EXPECT_NE(set.find(std::string("\n fifty = ") + r.clock + "\n\n" + r.line), std::string::npos) << set;
        EXPECT_TRUE(set.ends_with("\n\n" + r.line)) << set;
        EXPECT_EQ(x.say(""), r.line);
        // The announcement does not stop the engine.
        EXPECT_NE(x.play("nopost\nsd 1\ngo\n").find("\nmove ****\n"), std::string::npos);
        EXPECT_EQ(x.quit(), 0);
    }
}

TEST(XboardGameEnd, ThreefoldRepetitionOfNightriderMoves) {
    Xboard x;
    const std::string round = "usermove g1f3\nusermove g8f6\nusermove f3g1\nusermove f6g8\n";
    const std::string four = "received usermove\nreceived usermove\nreceived usermove\nreceived usermove\n";
    EXPECT_EQ(x.say("force\n" + round), "received force\n" + four);  // twice: not yet
    const std::string line = "\n1/2-1/2 {3-fold repetition}\n";
    EXPECT_EQ(x.say(round), four + line);
    EXPECT_EQ(x.say(""), line);
    EXPECT_EQ(x.quit(), 0);
}

TEST(XboardGameEnd, InsufficientMaterialIsAnnouncedOnEveryPass) {
    Xboard x;
    const std::string line = "\n1/2-1/2 (insufficient material)\n";
    const std::string set = x.say("setboard 4k3/8/8/8/8/8/8/4KB2 w - - 0 1\n");
    EXPECT_TRUE(set.ends_with(" fifty = 0\n\n" + line)) << set;
    EXPECT_EQ(x.say("draw\n"), line + "offer draw\n" + line);
    EXPECT_NE(x.play("nopost\nsd 1\ngo\n").find("\nmove ****\n"), std::string::npos);
    EXPECT_EQ(x.quit(), 0);
}

// A record at its limit makes room: the next move is taken, and the engine goes on.
TEST(XboardGameEnd, FullGameRecordMakesRoomForTheNextMove) {
    Xboard x;
    const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string moves = "force\n";
    for (int i = 0; i < GAME_RECORD_LIMIT; ++i) moves += std::string("usermove ") + cycle[i % 4] + "\n";
    x.say(moves);
    const std::string before = x.board();
    const char* next = cycle[GAME_RECORD_LIMIT % 4];
    const std::string taken = x.say(std::string("usermove ") + next + "\n");
    EXPECT_EQ(taken.find("Illegal move"), std::string::npos) << taken;
    EXPECT_NE(x.board(), before);
    EXPECT_NE(x.play("nopost\nsd 1\ngo\n").find("\nmove ****\n"), std::string::npos);
    EXPECT_EQ(x.quit(), 0);
}

}  // namespace
