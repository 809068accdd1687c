// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's XBoard (protocol 2) dialogue. The engine keeps the game: at the
// top of every pass it decides whether the game is over, whether it is to move, to
// analyse or to ponder; a search that a command cut short is left, the command runs,
// and the next pass starts whatever is due then.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notation/notation.h"
#include "strong/strong.h"

namespace strong {
namespace {

// Plays, analyses and ponders under the XBoard protocol with one loop: each pass does the work
// that is due, then reads and runs one line. Searches share the thread with the input, so poll
// handles quick commands from inside them and stops them for the others by setting cut. Such a
// line stays unread, and the loop takes it as its next command once the search has returned.
// Command handlers change the settings in game or the position but start no search themselves; the
// next pass decides that from the new state.
constexpr size_t LINE_SIZE = 1 << 16;
char line[LINE_SIZE];
char peekBuffer[512];

// The sides are 0 and 1, so this never equals pos.side and the loop never finds the engine on
// move.
constexpr int NO_SIDE = 2;  // force mode: the engine only records moves

// What the commands have set up, kept from pass to pass. A -1 in depth, moveTime or a clock means
// that no value was given.
struct Game {
    int engineSide = BLACK;
    bool analyzing = false;
    bool post = false;
    bool ponder = false;
    bool over = false;   // a result was announced for this position
    int depth = -1;      // sd
    double moveTime = -1;  // st, ms
    int movesPerSession = 0;
    double baseMs = 5 * 60 * 1000.0;
    double incMs = 0;
    double ownClock = -1, otherClock = -1;  // ms, from time and otim
    Move hint = 0;
};
Game game;

// Pings that came while the engine thought on its own move: answered once the move is
// out (or the search was cut), so that the lines behind them are still read meanwhile.
constexpr int MAX_PENDING_PONGS = 16;
char pendingPongs[MAX_PENDING_PONGS][32];
int pendingPongCount = 0;

void answerPendingPongs() {
    for (int i = 0; i < pendingPongCount; ++i) std::printf("pong %s\n", pendingPongs[i]);
    pendingPongCount = 0;
    std::fflush(stdout);
}

// What stopped the last search, seen by its poll.
enum class Cut { None, MoveNow, Command };
// poll sets this and engineMove reads it after think. Each search first resets it to None, or an
// old Command would throw away the new move.
Cut cut = Cut::None;
enum class Mode { Think, Ponder, Analyze };
// Must be set before think, because poll and reportLine behave differently in each mode.
Mode mode = Mode::Think;

// Turns plies into moves: MATE_SCORE - 3 becomes 100002, and -MATE_SCORE + 4 becomes -100002.
int mateDistanceScore(int score) {
    // XBoard reads mate scores as 100000 + moves to mate.
    if (score >= MATE_BOUND) return 100000 + (MATE_SCORE - score + 1) / 2;
    if (score <= -MATE_BOUND) return -100000 - (MATE_SCORE + score) / 2;
    return score;
}

void reportLine(int depth, int, int index, const PvLine& pv) {
    if (index != 0 || (!game.post && mode != Mode::Analyze)) return;
    std::printf("%d %d %lld %lld", depth, mateDistanceScore(pv.score), static_cast<long long>(elapsed() / 10),
                static_cast<long long>(searchedNodes()));
    for (int i = 0; i < pv.length; ++i) std::printf(" %s", moveToText(pv.moves[i]));
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// The inner nextWord passes the command word and the outer one leaves the number in w. "time
// 12000" is in centiseconds and sets 120000 ms; without a number the clock keeps its old value.
void readClock(const char* text, double& clock) {
    char w[32];
    nextWord(nextWord(text, w, sizeof w), w, sizeof w);
    char* end = nullptr;
    const double cs = std::strtod(w, &end);
    if (end != w) clock = cs * 10.0;
}

// Lines acted on at once, also during a search; false when the line is not one of them.
bool runQuick(const char* text, const char* word) {
    if (std::strcmp(word, "time") == 0) {
        // A clock that arrives during a search counts from the next move on, since the running
        // search already has its budget.
        readClock(text, game.ownClock);
    } else if (std::strcmp(word, "otim") == 0) {
        readClock(text, game.otherClock);
    } else if (std::strcmp(word, "post") == 0) {
        game.post = true;
    } else if (std::strcmp(word, "nopost") == 0) {
        game.post = false;
    } else if (std::strcmp(word, "hard") == 0) {
        game.ponder = true;
    } else if (std::strcmp(word, "easy") == 0) {
        game.ponder = false;
    } else if (std::strcmp(word, "accepted") == 0 || std::strcmp(word, "rejected") == 0 ||
               std::strcmp(word, "computer") == 0 || std::strcmp(word, "name") == 0 ||
               std::strcmp(word, "rating") == 0 || std::strcmp(word, "ics") == 0 ||
               std::strcmp(word, "random") == 0 || std::strcmp(word, "draw") == 0 ||
               std::strcmp(word, "xboard") == 0 || std::strcmp(word, "bk") == 0) {
        // nothing to do
    } else {
        return false;
    }
    return true;
}

bool poll() {
    char word[32];
    if (!peekCommand(peekBuffer, sizeof peekBuffer, word, sizeof word)) return false;
    if (runQuick(peekBuffer, word)) {
        io::discardLine();
        return mode == Mode::Ponder && !game.ponder;  // "easy" ends a running ponder
    }
    if (std::strcmp(word, ".") == 0) {
        io::discardLine();
        if (mode == Mode::Analyze)
            std::printf("stat01: %lld %lld %d 0 0\n", static_cast<long long>(elapsed() / 10),
                        static_cast<long long>(searchedNodes()), state.rootDepth);
        std::fflush(stdout);
        return false;
    }
    if (std::strcmp(word, "?") == 0) {
        io::discardLine();
        if (mode != Mode::Think) return false;
        cut = Cut::MoveNow;
        return true;
    }
    // A ping waits until the move is out; in a ponder or an analysis it is answered now.
    if (std::strcmp(word, "ping") == 0) {
        if (mode == Mode::Think && pendingPongCount == MAX_PENDING_PONGS) return false;
        char n2[32];
        nextWord(nextWord(peekBuffer, n2, sizeof n2), n2, sizeof n2);
        io::discardLine();
        if (mode == Mode::Think) {
            std::memcpy(pendingPongs[pendingPongCount++], n2, sizeof n2);
        } else {
            std::printf("pong %s\n", n2);
            std::fflush(stdout);
        }
        return false;
    }
    cut = Cut::Command;
    return true;
}

Limits limitsForMove() {
    Limits l;
    l.depth = game.depth;
    if (game.moveTime >= 0) {
        l.movetime = game.moveTime;
        return l;
    }
    const int s = pos.side;
    l.time[s] = game.ownClock >= 0 ? game.ownClock : game.baseMs;
    l.inc[s] = game.incMs;
    if (game.movesPerSession > 0) {
        const int moves = (undoCount + droppedGamePlies) / 2;
        l.movestogo = game.movesPerSession - moves % game.movesPerSession;
    }
    return l;
}

// The result line when the game is over in the current position, else nullptr.
const char* gameResult() {
    // Tested before the draws, so a mate by the move that brings fifty to 100 is still a mate.
    if (!hasLegalMove()) {
        if (inCheck(pos.side)) return pos.side == WHITE ? "0-1 {Black mates}" : "1-0 {White mates}";
        return "1/2-1/2 {Stalemate}";
    }
    if (pos.fifty >= 100) return "1/2-1/2 {Draw by fifty moves rule}";
    if (repetitionCount() >= 2) return "1/2-1/2 {Draw by repetition}";
    if (pos.majors == 2 && !(pos.pieceSet[wP] | pos.pieceSet[bP])) return "1/2-1/2 {Insufficient material}";
    return nullptr;
}

// The loop asks this on each pass with the engine on move; the over flag keeps the result from
// being printed again.
bool announceIfOver() {
    if (game.over) return true;
    const char* r = gameResult();
    if (!r) return false;
    std::printf("%s\n", r);
    std::fflush(stdout);
    game.over = true;
    return true;
}

Reporter reporter() {
    Reporter rep;
    rep.line = reportLine;
    rep.poll = poll;
    return rep;
}

void engineMove() {
    makeRoomForGameMove();
    mode = Mode::Think;
    cut = Cut::None;
    const Limits l = limitsForMove();
    state.start = io::now();
    state.budget = timeBudget(l, pos.side, options.moveOverhead, undoCount / 2);
    state.pondering = false;
    SearchResult r;
    const Move book = options.ownBook ? bookMove() : 0;
    if (book) {
        r.best = book;
    } else {
        r = think(capped(l), reporter());
    }
    if (cut == Cut::Command) return;  // the command decides what happens next
    if (r.best == 0) return;
    game.hint = r.ponder;
    makeMove(r.best);
    settleGamePly();
    std::printf("move %s\n", moveToText(r.best));
    std::fflush(stdout);
    announceIfOver();
}

// Thinks on the opponent's time after the move it most likely plays, until a command
// comes; the guessed move is taken back before the command runs.
void ponderMove() {
    const Move guess = game.hint;
    makeRoomForGameMove();
    if (!guess || findGameMove(moveToText(guess)) != guess) return;
    makeMove(guess);
    settleGamePly();
    if (hasLegalMove() && !isRepetition()) {
        mode = Mode::Ponder;
        cut = Cut::None;
        Limits l;
        l.infinite = true;
        state.start = io::now();
        state.budget = TimeBudget{};
        state.pondering = true;
        think(capped(l), reporter());
        state.pondering = false;
    }
    takeBackGameMove();
}

void analyze() {
    mode = Mode::Analyze;
    cut = Cut::None;
    Limits l;
    l.infinite = true;
    state.start = io::now();
    state.budget = TimeBudget{};
    think(capped(l), reporter());
}

// Clears what belonged to the old position; the engine's side and the time settings stay.
void resetGame() {
    game.over = false;
    game.hint = 0;
}

void onLevel(const char* text) {
    char w[64];
    const char* t = nextWord(text, w, sizeof w);
    t = nextWord(t, w, sizeof w);
    const int mps = std::atoi(w);
    t = nextWord(t, w, sizeof w);
    double base = 0;
    // "level 40 5:30 2" gives 5 * 60 + 30 = 330 seconds, as atof stops at the colon. That is
    // stored as 330000 ms, with an increment of 2000 ms.
    if (const char* colon = std::strchr(w, ':'))
        base = std::atof(w) * 60 + std::atof(colon + 1);
    else
        base = std::atof(w) * 60;
    nextWord(t, w, sizeof w);
    const double inc = std::atof(w);
    game.movesPerSession = std::max(0, mps);
    game.baseMs = std::max(0.0, base * 1000.0);
    game.incMs = std::max(0.0, inc * 1000.0);
    // A new level ends an earlier st and forgets old clock readings, so limitsForMove starts from
    // baseMs.
    game.moveTime = -1;
    game.ownClock = game.otherClock = -1;
}

void onOption(const char* text) {
    // option NAME=VALUE
    const char* t = text + 6;
    while (*t == ' ') ++t;
    const char* eq = std::strchr(t, '=');
    char name[64] = {0}, value[1024] = {0};
    if (eq) {
        std::memcpy(name, t, std::min(static_cast<size_t>(eq - t), sizeof name - 1));
        if (text::equalsIgnoringCase(name, "EvalFile")) wholeValue(eq + 1, value, sizeof value);
        else std::sscanf(eq + 1, "%63s", value);
        // XBoard gives a check option as 0 or 1.
        if (text::equalsIgnoringCase(name, "UseNNUE") && (std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0))
            std::strcpy(value, value[0] == '1' ? "true" : "false");
    }
    const size_t shown = std::strcspn(t, "\r\n");
    const OptionResult r = eq ? applyOption(name, value) : OptionResult::Unknown;
    if (r == OptionResult::BadFile)
        std::printf("Error (EvalFile refused, the network stays as it was): %s\n", optionFileError());
    else if (r != OptionResult::Done)
        std::printf("Error (bad option): %.*s\n", static_cast<int>(shown), t);
}

void onUserMove(const char* moveText) {
    const MoveError e = playGameMoveText(moveText);
    if (e != MoveError::None) {
        std::printf("Illegal move: %s\n", moveText);
        return;
    }
    // Cleared first, because announceIfOver would otherwise return at once without looking at the
    // new position.
    game.over = false;
    announceIfOver();
}

// XBoard's own fairy variant starts from another position and knows no nightrider
// moves: told the start position, the men in play (pawn, bishop, rook, queen, the
// nightrider H, king; so no knight is offered for a promotion) and that H rides the
// knight's leap, it shows the game and tests its legality by itself. The rider is
// written N0 (0: no bound on the leaps), the form XBoard 4.9 reads: with Betza's
// doubled letter, NN, its legality test still refused every move of more than one leap.
void describeVariant() {
    std::fputs("setup (P.BRQ.......HKp.brq.......hk) rhbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RHBQKBHR w KQkq - 0 1\n"
               "piece H& N0\n",
               stdout);
}

void features() {
    std::fputs("feature myname=\"Vorn strong\" variants=\"fairy\" setboard=1 usermove=1 ping=1 san=0 analyze=1 "
               "colors=0 sigint=0 sigterm=0 reuse=1 playother=1 time=1 draw=0 memory=1 smp=1 "
               "option=\"Skill Level -spin 20 0 20\" option=\"Move Overhead -spin 30 0 5000\" "
               "option=\"EvalFile -file <built-in>\" option=\"UseNNUE -check 1\" done=1\n",
               stdout);
}

// Lets a bare e2e4 or e7e8q work without usermove. runCommand asks this last, so a command word is
// never taken for a move.
bool looksLikeMove(const char* w) {
    const size_t n = std::strlen(w);
    return (n == 4 || n == 5) && wellFormedMoveText(w);
}

void runCommand(const char* text) {
    char word[64];
    const char* rest = nextWord(text, word, sizeof word);
    char arg[128];
    nextWord(rest, arg, sizeof arg);
    if (word[0] == 0) return;
    if (runQuick(text, word)) return;
    if (std::strcmp(word, "quit") == 0) io::quit();
    if (std::strcmp(word, "protover") == 0) {
        features();
    } else if (std::strcmp(word, "new") == 0) {
        parseFen(START_FEN, false);
        newGame();
        resetGame();
        game.engineSide = BLACK;
        game.depth = -1;
        game.analyzing = false;
    } else if (std::strcmp(word, "variant") == 0) {
        if (std::strcmp(arg, "fairy") != 0) {
            std::printf("Error (unsupported variant): %s\n", arg);
        } else {
            describeVariant();
        }
    } else if (std::strcmp(word, "force") == 0) {
        game.engineSide = NO_SIDE;
    } else if (std::strcmp(word, "go") == 0) {
        game.engineSide = pos.side;
    } else if (std::strcmp(word, "playother") == 0) {
        game.engineSide = pos.side ^ 1;
    } else if (std::strcmp(word, "white") == 0) {
        game.engineSide = BLACK;
    } else if (std::strcmp(word, "black") == 0) {
        game.engineSide = WHITE;
    } else if (std::strcmp(word, "setboard") == 0) {
        const char* fen = rest;
        while (*fen == ' ') ++fen;
        char copy[512] = {0};
        std::memcpy(copy, fen, std::min(std::strcspn(fen, "\r\n"), sizeof copy - 1));
        if (setUpStrictFen(copy) != FenField::None) {
            std::fputs("tellusererror Illegal position\n", stdout);
        } else {
            resetGame();
        }
    } else if (std::strcmp(word, "usermove") == 0) {
        onUserMove(arg);
    } else if (std::strcmp(word, "ping") == 0) {
        std::printf("pong %s\n", arg);
    } else if (std::strcmp(word, "level") == 0) {
        onLevel(text);
    } else if (std::strcmp(word, "st") == 0) {
        game.moveTime = std::max(0.0, std::atof(arg) * 1000.0);
    } else if (std::strcmp(word, "sd") == 0) {
        const int d = std::atoi(arg);
        game.depth = d >= 1 ? d : -1;
    } else if (std::strcmp(word, "memory") == 0) {
        const long mb = std::strtol(arg, nullptr, 10);
        if (mb < 1 || mb > MAX_HASH_MB || !ttResize(static_cast<int>(mb)))
            std::printf("Error (cannot use that much memory): %s\n", arg);
    } else if (std::strcmp(word, "cores") == 0) {
        // More cores than the machine has are not refused: the engine takes what there is.
        const long n = std::strtol(arg, nullptr, 10);
        if (n < 1)
            std::printf("Error (bad number of cores): %s\n", arg);
        else
            setThreads(static_cast<int>(std::min<long>(n, maxThreads())));
    } else if (std::strcmp(word, "option") == 0) {
        onOption(text);
    } else if (std::strcmp(word, "analyze") == 0) {
        game.analyzing = true;
        game.engineSide = NO_SIDE;
    } else if (std::strcmp(word, "exit") == 0) {
        game.analyzing = false;
    } else if (std::strcmp(word, "undo") == 0 || std::strcmp(word, "remove") == 0) {
        const int count = word[0] == 'u' ? 1 : 2;
        for (int i = 0; i < count; ++i) takeBackGameMove();
        resetGame();
    } else if (std::strcmp(word, "result") == 0) {
        game.engineSide = NO_SIDE;
        game.over = true;
    } else if (std::strcmp(word, "hint") == 0) {
        if (game.hint) std::printf("Hint: %s\n", moveToText(game.hint));
    } else if (std::strcmp(word, "?") == 0 || std::strcmp(word, ".") == 0) {
        // nothing is being searched
    } else if (looksLikeMove(word)) {
        onUserMove(word);
    } else {
        std::printf("Error (unknown command): %s\n", word);
    }
}

}  // namespace

void xboardLoop() {
    io::ignoreInterrupt();
    parseFen(START_FEN, false);
    newGame();
    game = Game{};
    pendingPongCount = 0;
    for (;;) {
        // What is due now: a move, an analysis, a ponder, or nothing but the next line.
        if (game.analyzing) {
            if (hasLegalMove()) analyze();
        } else if (game.engineSide == pos.side && !announceIfOver()) {
            engineMove();
            answerPendingPongs();
            if (cut != Cut::Command && game.ponder && game.engineSide == (pos.side ^ 1) && !game.over) ponderMove();
        }
        std::fflush(stdout);
        const long n = io::readLine(line, LINE_SIZE);
        if (n < 0) io::quit();
        if (n == static_cast<long>(LINE_SIZE) - 1 && line[n - 1] != '\n') {
            io::dropRestOfLine();
            std::fputs("Error (line too long): ignored\n", stdout);
            continue;
        }
        runCommand(line);
        std::fflush(stdout);
    }
}

}  // namespace strong
