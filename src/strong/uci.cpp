// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's UCI dialogue. The search runs on the reading thread and looks at
// the input every so many nodes: "stop", "ponderhit", "isready" and "quit" are acted on
// there, a command that needs the search gone stops it and waits for the loop.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notation/notation.h"
#include "strong/strong.h"
#include "strong/tunables.h"

namespace strong {
namespace {

// Reads one command line at a time, hands it to the handler for its first word and prints the
// answers to stdout. A "go" collects its limits, sets the clock and budget in the shared state and
// calls think() with two callbacks, one that prints progress and one that looks at the input. A
// command that ends a search is either left unread in the input or, if it was already read, parked
// in a second buffer, so the loop runs it after "bestmove" is out. The text of the last accepted
// position command is kept, so that a refused one can be undone by replaying it.
constexpr size_t LINE_SIZE = 1 << 16;
char line[LINE_SIZE];
char pending[LINE_SIZE];  // a command read while waiting for "stop", run after bestmove
bool hasPending = false;
// Starts as a valid command and is overwritten only once a new one was accepted in full, so
// replaying it brings back the current game.
char lastPosition[LINE_SIZE] = "position startpos";
char peekBuffer[512];

// ---------------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------------

void printScore(int score) {
    // Mate scores count plies from MATE_SCORE, while UCI wants moves. MATE_SCORE - 3 gives (3 + 1)
    // / 2 = mate 2: the winner makes two of the three plies.
    if (score >= MATE_BOUND) {
        std::printf("score mate %d", (MATE_SCORE - score + 1) / 2);
    } else if (score <= -MATE_BOUND) {
        // The losing side gets no + 1: -MATE_SCORE + 4 gives 4 / 2 = mate -2. The minus sign is
        // part of the format text, the number itself stays positive.
        std::printf("score mate -%d", (MATE_SCORE + score) / 2);
    } else {
        std::printf("score cp %d", score);
    }
}

void reportLine(int depth, int seldepth, int index, const PvLine& pv) {
    const double ms = elapsed();
    const long long nodes = searchedNodes();
    std::printf("info depth %d seldepth %d multipv %d ", depth, std::max(seldepth, depth), index + 1);
    printScore(pv.score);
    if (pv.bound == BOUND_LOWER) std::fputs(" lowerbound", stdout);
    if (pv.bound == BOUND_UPPER) std::fputs(" upperbound", stdout);
    // The test on ms avoids a division by zero in the first moments of a search. 50000 nodes in
    // 250 ms print as nps 200000.
    std::printf(" nodes %lld nps %lld hashfull %d time %lld pv", nodes,
                static_cast<long long>(ms > 0 ? nodes * 1000.0 / ms : 0), ttHashfull(), static_cast<long long>(ms));
    for (int i = 0; i < pv.length; ++i) std::printf(" %s", moveToText(pv.moves[i]));
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------
// Input during a search
// ---------------------------------------------------------------------------------

bool stopRequested = false;

// The search's input callback; true means the search must end. A line answered here is discarded
// from the input, a line meant for the loop is only peeked at and stays there, so uciLoop() reads
// it again in full after the move is printed.
bool poll() {
    char word[32];
    if (!peekCommand(peekBuffer, sizeof peekBuffer, word, sizeof word)) return false;
    if (std::strcmp(word, "isready") == 0) {
        io::discardLine();
        std::fputs("readyok\n", stdout);
        std::fflush(stdout);
        return false;
    }
    if (std::strcmp(word, "stop") == 0) {
        io::discardLine();
        // Tells a real "stop" from a search ended by another command: go() skips its wait for the
        // GUI when this is set.
        stopRequested = true;
        return true;
    }
    if (std::strcmp(word, "ponderhit") == 0) {
        io::discardLine();
        state.pondering = false;
        // The budget was worked out when "go ponder" arrived; moving the start makes it count from
        // the hit, so the time spent pondering is not charged to the move.
        state.start = io::now();
        return false;
    }
    // Commands that need the search gone wait for the loop; others are not ours.
    static const char* const later[] = {"position", "go", "setoption", "ucinewgame", "uci", "debug", "register"};
    // Returns without discarding the line. go() may call poll() again after the search, sees the
    // same word and leaves its waiting loop too.
    for (const char* w : later)
        if (std::strcmp(word, w) == 0) return true;
    io::discardLine();
    std::printf("info string unknown command %s\n", word);
    std::fflush(stdout);
    return false;
}

// After a search that ended by itself while pondering or infinite: the move waits for
// "stop" or "ponderhit".
void waitForStop() {
    for (;;) {
        // This overwrites the buffer that the text of the running "go" points into, so go() must
        // have finished parsing before it waits here.
        const long n = io::readLine(line, LINE_SIZE);
        if (n < 0) io::quit();
        char word[32];
        firstWord(line, word, sizeof word);
        if (word[0] == 0) continue;
        if (std::strcmp(word, "quit") == 0) io::quit();
        if (std::strcmp(word, "stop") == 0 || std::strcmp(word, "ponderhit") == 0) return;
        if (std::strcmp(word, "isready") == 0) {
            std::fputs("readyok\n", stdout);
            std::fflush(stdout);
            continue;
        }
        // The line has already been taken out of the input, so it is kept for uciLoop(), which
        // runs it before reading further. One slot is enough, as the wait ends with the first such
        // command.
        std::memcpy(pending, line, LINE_SIZE);
        hasPending = true;
        return;
    }
}

// ---------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------

void identify() {
    std::printf("id name Vorn strong %s\n", VORN_VERSION);
    std::fputs("id author the Vorn developers\n", stdout);
}

void uciCommand() {
    identify();
    std::printf("option name Hash type spin default %d min 1 max %d\n", DEFAULT_HASH_MB, MAX_HASH_MB);
    std::printf("option name Threads type spin default 1 min 1 max %d\n", maxThreads());
    std::fputs("option name Move Overhead type spin default 30 min 0 max 5000\n", stdout);
    std::fputs("option name Ponder type check default false\n", stdout);
    std::printf("option name MultiPV type spin default 1 min 1 max %d\n", MAX_MULTIPV);
    std::fputs("option name OwnBook type check default false\n", stdout);
    std::fputs("option name Skill Level type spin default 20 min 0 max 20\n", stdout);
    std::printf("option name EvalFile type string default %s\n", BUILT_IN_NETWORK);
    std::fputs("option name UseNNUE type check default true\n", stdout);
#ifdef VORN_TUNE
    for (const TunableRange& t : tunableRanges)
        std::printf("option name %s type spin default %d min %d max %d\n", t.name, t.value, t.low, t.high);
#endif
    std::fputs("uciok\n", stdout);
}

void setOption(const char* text) {
    // setoption name NAME [value VALUE]; the name may hold blanks.
    const char* nameAt = std::strstr(text, " name ");
    // Without " name " there is nothing to look up, so the command ends here and no option
    // changes.
    if (!nameAt) {
        std::fputs("info string setoption needs a name\n", stdout);
        return;
    }
    nameAt += 6;
    const char* valueAt = std::strstr(nameAt, " value ");
    char name[64] = {0};
    // In "setoption name Move Overhead value 50" the name runs up to " value ", which keeps its
    // inner blank. Without a value it runs to the end of the line, and the trimming below takes
    // off the line end.
    const char* nameEnd = valueAt ? valueAt : nameAt + std::strlen(nameAt);
    while (nameEnd > nameAt && std::isspace(static_cast<unsigned char>(nameEnd[-1]))) --nameEnd;
    while (*nameAt == ' ') ++nameAt;
    // Skipping blanks can carry nameAt past nameEnd when the name is empty, as with two blanks
    // between "name" and "value"; the comparison then gives 0 instead of a negative difference
    // turned into a huge size_t. Longer names are cut to 63 characters, and the zeroed array ends
    // the text.
    const size_t len = std::min(static_cast<size_t>(nameEnd > nameAt ? nameEnd - nameAt : 0), sizeof name - 1);
    std::memcpy(name, nameAt, len);
    char value[1024] = {0};
    // A file path may hold blanks, so it cannot be read with %63s, which stops at the first one.
    // Other options take a single word.
    if (valueAt && text::equalsIgnoringCase(name, "EvalFile")) wholeValue(valueAt + 7, value, sizeof value);
    else if (valueAt) std::sscanf(valueAt + 7, "%63s", value);
    const OptionResult r = applyOption(name, value);
    if (r == OptionResult::BadFile)
        std::printf("info string EvalFile refused, the network stays as it was: %s\n", optionFileError());
    if (r == OptionResult::Unknown) std::printf("info string unknown option %s\n", name);
    if (r == OptionResult::BadValue) std::printf("info string bad value for %s: %s\n", name, value);
    if (r == OptionResult::NoMemory) std::printf("info string no memory for a table of %s MB\n", value);
}

// "position startpos|fen FEN [moves M...]": all of it or nothing.
bool setPosition(const char* text, bool report) {
    const char* t = text + std::strlen("position");
    while (*t == ' ' || *t == '\t') ++t;
    const char* movesAt = std::strstr(t, "moves");
    char fen[512] = {0};
    if (std::strncmp(t, "startpos", 8) == 0) {
        std::strcpy(fen, START_FEN);
    } else if (std::strncmp(t, "fen", 3) == 0) {
        const char* f = t + 3;
        // The FEN holds blanks itself, so it ends at "moves" or at the end of the line, not at the
        // next blank.
        const char* fenEnd = movesAt ? movesAt : f + std::strlen(f);
        while (*f == ' ' || *f == '\t') ++f;
        while (fenEnd > f && std::isspace(static_cast<unsigned char>(fenEnd[-1]))) --fenEnd;
        const size_t len = std::min(static_cast<size_t>(fenEnd > f ? fenEnd - f : 0), sizeof fen - 1);
        std::memcpy(fen, f, len);
    } else {
        if (report) std::fputs("info string position needs startpos or fen\n", stdout);
        return false;
    }
    if (const FenField wrong = setUpStrictFen(fen); wrong != FenField::None) {
        if (report) std::printf("info string refused FEN, wrong %s: %s\n", fenFieldName(wrong), fen);
        return false;
    }
    if (!movesAt) return true;
    const char* m = movesAt + 5;
    char mv[16];
    while (*m) {
        while (*m == ' ' || *m == '\t' || *m == '\r' || *m == '\n') ++m;
        if (!*m) break;
        size_t k = 0;
        while (*m && !std::isspace(static_cast<unsigned char>(*m))) {
            // Characters beyond 15 are dropped but still consumed, so an overlong word counts as
            // one move text and its tail is not taken for the next move.
            if (k < sizeof mv - 1) mv[k++] = *m;
            ++m;
        }
        mv[k] = 0;
        const MoveError e = playGameMoveText(mv);
        if (e != MoveError::None) {
            if (report) std::printf("info string %s: %s\n", moveErrorText(e), mv);
            return false;
        }
    }
    return true;
}

void position(const char* text) {
    if (setPosition(text, true)) {
        const size_t length = std::min(std::strlen(text), sizeof lastPosition - 1);
        std::memcpy(lastPosition, text, length);
        lastPosition[length] = '\0';
        return;
    }
    // Rebuilds the whole game from text, moves included. Nothing is reported, as the reason for
    // the refusal was printed by the first call.
    setPosition(lastPosition, false);  // the position before the refused command
}

void go(const char* text) {
    Limits limits;
    static const char* const keywords[] = {"searchmoves", "ponder", "wtime",    "btime", "winc",    "binc",
                                           "movestogo",   "depth",  "nodes",    "mate",  "movetime", "infinite"};
    // Marks where a searchmoves list ends: in "go searchmoves e2e4 d2d4 depth 5" the word "depth"
    // closes the list and is then handled as a keyword.
    auto isKeyword = [&](const char* w) {
        for (const char* k : keywords)
            if (std::strcmp(w, k) == 0) return true;
        return false;
    };
    char word[64];
    const char* t = text;
    t = nextWord(t, word, sizeof word);  // "go"
    bool inSearchMoves = false;
    // After the last word t can already stand at the end of the text while word is still to be
    // handled, hence the second half of the condition. An empty word ends the loop.
    while (*(t = nextWord(t, word, sizeof word)) || word[0]) {
        if (word[0] == 0) break;
        if (inSearchMoves && !isKeyword(word)) {
            const Move m = findGameMove(word);
            if (m && limits.searchMoveCount < MAX_SEARCHMOVES) limits.searchMoves[limits.searchMoveCount++] = m;
            if (!m) std::printf("info string searchmoves: no such move %s\n", word);
            continue;
        }
        inSearchMoves = false;
        // Moves t on only when the whole word is a number. In "go depth movetime 500" depth gets
        // -2, meaning no number, and "movetime" is read again as a keyword, so its 500 still
        // counts.
        auto number = [&]() -> double {
            char v[64];
            const char* after = nextWord(t, v, sizeof v);
            char* end = nullptr;
            const double x = std::strtod(v, &end);
            if (v[0] == 0 || *end != 0) {
                std::printf("info string go %s needs a number\n", word);
                return -2;
            }
            t = after;
            return x;
        };
        const int side = std::strcmp(word, "wtime") == 0 || std::strcmp(word, "winc") == 0 ? WHITE : BLACK;
        if (std::strcmp(word, "searchmoves") == 0) {
            inSearchMoves = true;
        } else if (std::strcmp(word, "ponder") == 0) {
            limits.ponder = true;
        } else if (std::strcmp(word, "infinite") == 0) {
            limits.infinite = true;
        } else if (std::strcmp(word, "wtime") == 0 || std::strcmp(word, "btime") == 0) {
            const double x = number();
            // A negative time in Limits means that no clock was given, so a clock below zero is
            // stored as 0: "wtime -150" is a clock that has run out, not a missing one.
            if (x > -2 || x < -2) limits.time[side] = x < 0 ? 0 : x;
        } else if (std::strcmp(word, "winc") == 0 || std::strcmp(word, "binc") == 0) {
            const double x = number();
            if (x >= 0) limits.inc[side] = x;
        } else if (std::strcmp(word, "movestogo") == 0) {
            const double x = number();
            // The cap comes before the cast, because converting a double too large for int is
            // undefined; strtod also accepts "inf".
            if (x >= 1) limits.movestogo = static_cast<int>(std::min(x, 1e6));
        } else if (std::strcmp(word, "depth") == 0) {
            // A depth, node count or mate of 0 or less asks for a move at once: depth 1.
            const double x = number();
            if (x >= 1) limits.depth = static_cast<int>(std::min(x, 1000.0));
            if (x < 1 && (x > -2 || x < -2)) limits.depth = 1;
        } else if (std::strcmp(word, "nodes") == 0) {
            const double x = number();
            // 1e18 still fits into int64_t, whose maximum is about 9.2e18.
            if (x >= 1) limits.nodes = static_cast<int64_t>(std::min(x, 1e18));
            if (x < 1 && (x > -2 || x < -2)) limits.depth = 1;
        } else if (std::strcmp(word, "mate") == 0) {
            const double x = number();
            if (x >= 1) limits.mate = static_cast<int>(std::min(x, 1000.0));
            if (x < 1 && (x > -2 || x < -2)) limits.depth = 1;
        } else if (std::strcmp(word, "movetime") == 0) {
            const double x = number();
            if (x >= 0) limits.movetime = x;
        } else {
            std::printf("info string go: unknown word %s\n", word);
        }
    }

    // Only the opponent's clock: the mover's time is not known, so it spends none.
    if (limits.time[pos.side] < 0 && limits.time[pos.side ^ 1] >= 0 && limits.movetime < 0 && !limits.infinite)
        limits.depth = 1;
    // Start, budget and pondering must be set before think(), since poll() changes them while the
    // search runs.
    state.start = io::now();
    state.budget = timeBudget(limits, pos.side, options.moveOverhead, undoCount / 2);
    state.pondering = limits.ponder;
    stopRequested = false;
    std::fflush(stdout);

    SearchResult r;
    // A book move would be answered at once, but a ponder or infinite search must hold its move
    // back until told, so the book is left out there. A searchmoves list also rules it out below,
    // as the book move might not be on the list.
    const Move book = (options.ownBook && !limits.ponder && !limits.infinite) ? bookMove() : 0;
    if (book && limits.searchMoveCount == 0) {
        r.best = book;
    } else {
        Reporter rep;
        rep.line = reportLine;
        rep.poll = poll;
        r = think(capped(limits), rep);
        if ((state.pondering || limits.infinite) && !stopRequested) {
            // The search ended by itself; the move waits for "stop" or "ponderhit".
            for (;;) {
                // With no input waiting, waitForStop() blocks on the next line instead of
                // spinning. Otherwise poll() handles what is there, for example an "isready" that
                // came in as the search ended.
                if (io::peekLine(peekBuffer, sizeof peekBuffer) == 0) {
                    waitForStop();
                    break;
                }
                if (poll()) break;                                // stop, or a command for the loop
                if (!state.pondering && !limits.infinite) break;  // ponderhit
            }
        }
        // A ponder ended by "stop" or by another command still has the flag set; it must not
        // outlast this search.
        state.pondering = false;
    }
    if (r.best == 0) {
        // A zero move means there is none to play, and UCI writes that as 0000. The GUI still gets
        // its one bestmove for the "go".
        std::fputs("bestmove 0000\n", stdout);
    } else if (r.ponder) {
        std::printf("bestmove %s", moveToText(r.best));
        std::printf(" ponder %s\n", moveToText(r.ponder));
    } else {
        std::printf("bestmove %s\n", moveToText(r.best));
    }
    std::fflush(stdout);
}

void runLine(const char* text) {
    char word[32];
    firstWord(text, word, sizeof word);
    if (word[0] == 0) return;
    if (std::strcmp(word, "quit") == 0) io::quit();
    if (std::strcmp(word, "uci") == 0) {
        uciCommand();
    } else if (std::strcmp(word, "isready") == 0) {
        std::fputs("readyok\n", stdout);
    } else if (std::strcmp(word, "ucinewgame") == 0) {
        newGame();
        setPosition("position startpos", false);
        // Without this, a refused position command in the new game would bring back the last
        // position of the old one.
        std::strcpy(lastPosition, "position startpos");
    } else if (std::strcmp(word, "position") == 0) {
        position(text);
    } else if (std::strcmp(word, "go") == 0) {
        go(text);
    } else if (std::strcmp(word, "setoption") == 0) {
        setOption(text);
    } else if (std::strcmp(word, "stop") == 0 || std::strcmp(word, "ponderhit") == 0 ||
               std::strcmp(word, "debug") == 0) {
        // nothing is running: nothing to do
    } else {
        std::printf("info string unknown command %s\n", word);
    }
    // Output to a pipe is buffered, so this flush sends the answers of the handlers above that do
    // not flush themselves.
    std::fflush(stdout);
}

}  // namespace

void uciLoop() {
    hasPending = false;
    std::strcpy(lastPosition, "position startpos");
    // The identification and options go out before any input is read, and again whenever "uci" is
    // received.
    uciCommand();
    std::fflush(stdout);
    for (;;) {
        if (hasPending) {
            // Cleared before the command runs, because a parked "go" can itself end in
            // waitForStop() and park another line.
            hasPending = false;
            std::memcpy(line, pending, LINE_SIZE);
        } else {
            const long n = io::readLine(line, LINE_SIZE);
            if (n < 0) io::quit();
            // A full buffer of 65535 characters without a line end means the line goes on. The
            // rest is dropped too, or its tail would be read as a command of its own.
            if (n == static_cast<long>(LINE_SIZE) - 1 && line[n - 1] != '\n') {
                io::dropRestOfLine();
                std::fputs("info string line too long, ignored\n", stdout);
                std::fflush(stdout);
                continue;
            }
        }
        runLine(line);
    }
}

}  // namespace strong
