// SPDX-License-Identifier: GPL-3.0-or-later
// The XBoard dialogue. Here the engine keeps the game: it decides at the top of every
// pass whether the game is over and whether it is to move, so a search that input cut
// short is simply started again once that input has been dealt with.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "notation/notation.h"
#include "platform/platform.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "session/session.h"
#include "text/text.h"

namespace {

constexpr size_t LINE_SIZE = 65536;
char lineBuffer[LINE_SIZE];
char wordBuffer[LINE_SIZE];

constexpr int NO_SIDE = 2;  // engineSide in force mode: the engine only records moves

// By piece code: 13 is an empty square; 0, a border cell, is never shown.
constexpr char pieceLetter[14] = {'?', 'P', 'p', 'N', 'n', 'B', 'b', 'R', 'r', 'Q', 'q', 'K', 'k', '.'};

// What the dialogue keeps between lines.
struct Dialogue {
    int engineSide = NO_SIDE;
    // Values of the last "level"; reading a "level" keeps those it cannot read. The base
    // time is skipped: the clock comes with "time" and "otim".
    int levelMoves = 0, levelIncrement = 0;
};
Dialogue dialogue;

void echo(const char* word) { std::printf("received %s\n", word); }

void printSquareName(int sq) {
    if (fileOf[sq] < 0) {
        std::fputs("-", stdout);
        return;
    }
    std::printf("%c%c", "abcdefgh"[fileOf[sq]], "12345678"[rankOf[sq]]);
}

// A game move taken back; game moves live at ply 0 between searches.
void takeBackGameMove() {
    takeBack();
    settleGamePly();
}

// ---------------------------------------------------------------------------------
// Commands: each gets the whole line and its first word
// ---------------------------------------------------------------------------------

void onXboard(const char*, const char* word) { std::printf("received %s", word); }

void onProtover(const char*, const char* word) {
    std::fputs("feature usermove=1\n", stdout);
    std::fputs("feature ping=1\n", stdout);
    std::fputs("feature setboard=1\n", stdout);
    std::fputs("feature reuse=1\n", stdout);
    std::fputs("feature colors=0\n", stdout);
    std::fputs("feature variants=\"fairy\"\n", stdout);
    std::fputs("feature name=0\n", stdout);
    std::fputs("feature done=1\n", stdout);
    echo(word);
}

// "level MOVES BASE INCREMENT": reading stops at the first number that is not there, so
// "level 0 2:30 0" stops at the colon and keeps the earlier increment. The line must
// begin with the word in lower case, as the C library's pattern would have it. The base
// is read past and not kept.
void readLevel(const char* line, int& moves, int& increment) {
    if (std::strncmp(line, "level", 5) != 0) return;
    const char* t = line + 5;
    int base = 0;
    if (text::scanInt(t, moves) && text::scanInt(t, base)) text::scanInt(t, increment);
}

void onLevel(const char* line, const char* word) {
    resetLimits();
    echo(word);
    readLevel(line, dialogue.levelMoves, dialogue.levelIncrement);
    if (dialogue.levelMoves != 0) {
        limits.movestogo = dialogue.levelMoves;
        std::printf("movestogo = %g\n", limits.movestogo);
    }
    if (dialogue.levelIncrement != 0) limits.winc = limits.binc = dialogue.levelIncrement * 1000.0;
    limits.depth = -1;
}

void onNew(const char*, const char* word) {
    echo(word);
    parseFen(START_FEN);
    clearHashTable();
    dialogue.engineSide = BLACK;
}

void onQuit(const char*, const char* word) {
    echo(word);
    quitProgram();
}

void onForce(const char*, const char* word) {
    echo(word);
    dialogue.engineSide = NO_SIDE;
}

void onGo(const char*, const char* word) {
    echo(word);
    dialogue.engineSide = pos.side;
}

void onPr(const char*, const char* word) {
    echo(word);
    printBoard();
}

void onSd(const char* line, const char* word) {
    limits.depth = text::readInt(text::past(line, "sd "));
    std::printf("depth set to %d\n", limits.depth);
    echo(word);
}

void onSt(const char* line, const char* word) {
    limits.movetime = text::readInt(text::past(line, "st ")) * 1000.0;
    std::printf("movetime %g\n", limits.movetime);
    echo(word);
    limits.depth = -1;
    std::fputs("\n", stdout);
}

// "time" and "otim": the engine's and the opponent's clock, in centiseconds.
void onClock(const char* line, const char* word, bool own) {
    const char* argument = text::past(line, "time ");  // "otim " is as long
    limits.depth = -1;
    (own ? limits.xboardTime : limits.xboardOtim) = text::readInt(argument) * 10.0;
    echo(word);
    std::printf("%s %s\n", own ? "time" : "otim", argument);
}
void onTime(const char* line, const char* word) { onClock(line, word, true); }
void onOtim(const char* line, const char* word) { onClock(line, word, false); }

// The protocol's own refusal of the move that `move` begins with, on a line of its own:
// with its legality test off the interface learns of a refused move only this way, and
// takes the move back.
void refuseMove(const char* line, const char* move) {
    const size_t length = std::strlen(line);
    if (length == 0 || line[length - 1] != '\n') std::fputs("\n", stdout);
    const char* end = move;
    while (*end && !text::isBlank(*end)) ++end;
    std::printf("Illegal move: %.*s\n", static_cast<int>(end - move), move);
}

void onUsermove(const char* line, const char* word) {
    const char* move = text::past(line, "usermove ");
    if (!userMove(move) && wellFormedMoveText(move)) refuseMove(line, move);
    echo(word);
}

void onPing(const char* line, const char* word) {
    echo(word);
    std::printf("pong %d\n", text::readInt(text::past(line, "ping ")));
}

void onDraw(const char*, const char*) {
    if (materialCanWin(countMen()) == 0) std::fputs("offer draw\n", stdout);
}

void onSetboard(const char* line, const char*) {
    parseFen(text::past(line, "setboard "));  // a refused text leaves the position
    printBoard();
}

void onWhite(const char*, const char* word) {
    dialogue.engineSide = WHITE;
    echo(word);
}

void onBlack(const char*, const char* word) {
    dialogue.engineSide = BLACK;
    echo(word);
}

void takeBackGameMoves(const char* word, int moves) {
    echo(word);
    printBoard();
    for (; moves > 0 && undoCount > 0; --moves) {
        takeBackGameMove();
        printBoard();
    }
}
void onRemove(const char*, const char* word) { takeBackGameMoves(word, 2); }
void onUndo(const char*, const char* word) { takeBackGameMoves(word, 1); }

void onPost(const char*, const char* word) {
    limits.post = 1;
    echo(word);
}

void onNopost(const char*, const char* word) {
    limits.post = 0;
    echo(word);
}

// Understood, and nothing to do but say so.
void onEchoOnly(const char*, const char* word) { echo(word); }

struct Command {
    const char* name;
    size_t count;  // leading characters that must agree; a text's end counts as one
    void (*run)(const char* line, const char* word);
};

// In matching order: short counts make "stop" an "st" and "bkx" a "bk".
constexpr Command commands[] = {
    {"xboard", 6, onXboard},     {"protover", 6, onProtover}, {"variant", 6, onEchoOnly},
    {"accepted", 6, onEchoOnly}, {"level", 6, onLevel},       {"new", 3, onNew},
    {"quit", 4, onQuit},         {"force", 5, onForce},       {"go", 2, onGo},
    {"pr", 2, onPr},             {"sd", 2, onSd},             {"st", 2, onSt},
    {"time", 4, onTime},         {"otim", 4, onOtim},         {"usermove", 8, onUsermove},
    {"ping", 4, onPing},         {"draw", 4, onDraw},         {"setboard", 8, onSetboard},
    {"hint", 4, onEchoOnly},     {"result", 6, onEchoOnly},   {"bk", 2, onEchoOnly},
    {"white", 5, onWhite},       {"black", 5, onBlack},       {"remove", 6, onRemove},
    {"undo", 4, onUndo},         {"hard", 4, onEchoOnly},     {"easy", 4, onEchoOnly},
    {"post", 4, onPost},         {"nopost", 4, onNopost},     {"name", 4, onEchoOnly},
    {"computer", 4, onEchoOnly}, {"random", 4, onEchoOnly},
};

bool matches(const char* word, const Command& c) {
    for (size_t i = 0; i < c.count; ++i) {
        const int a = std::tolower(static_cast<unsigned char>(word[i]));
        const int b = std::tolower(static_cast<unsigned char>(c.name[i]));
        if (a != b) return false;
        if (a == 0) return true;  // both texts end here
    }
    return true;
}

void runCommand(const char* line, const char* word) {
    for (const Command& c : commands) {
        if (matches(word, c)) {
            c.run(line, word);
            return;
        }
    }
    std::printf("\nerror %s", line);
    // A move sent without "usermove" is not played either.
    if (wellFormedMoveText(word)) refuseMove(line, word);
}

// ---------------------------------------------------------------------------------
// The engine's turn
// ---------------------------------------------------------------------------------

// Announces a finished game (no side moves for the engine any more), and plays the
// engine's move when it is to move.
void engineTurn() {
    if (insufficientMaterial()) std::fputs("\n1/2-1/2 (insufficient material)\n", stdout);
    if (checkGameEnd()) dialogue.engineSide = NO_SIDE;
    if (dialogue.engineSide != pos.side) return;

    if (limits.xboardTime != -1) {
        const bool white = dialogue.engineSide == WHITE;
        limits.wtime = white ? limits.xboardTime : limits.xboardOtim;
        limits.btime = white ? limits.xboardOtim : limits.xboardTime;
        // Clocks come in centiseconds, so a given one is never -1.
        limits.wtimeGiven = limits.wtime != -1;
        limits.btimeGiven = limits.btime != -1;
    }
    think();
    std::fflush(stdout);
    if (checkGameEnd()) dialogue.engineSide = NO_SIDE;
    if (limits.movestogo == 0) limits.movestogo = dialogue.levelMoves;
}

}  // namespace

void printBoard() {
    for (int rank = 7; rank >= 0; --rank) {
        std::fputs("\n", stdout);
        for (int file = 0; file < 8; ++file) std::printf("%3c", pieceLetter[pos.board[square(file, rank)].piece]);
    }
    std::fputs("\n Castle Flags ", stdout);
    if (pos.castleFlags & CASTLE_WK) std::fputs("K", stdout);
    if (pos.castleFlags & CASTLE_WQ) std::fputs("Q", stdout);
    if (pos.castleFlags & CASTLE_BK) std::fputs("k", stdout);
    if (pos.castleFlags & CASTLE_BQ) std::fputs("q", stdout);
    std::fputs("\n en_pas ", stdout);
    printSquareName(pos.en_pas);
    std::printf("\n hashkey %llu", static_cast<unsigned long long>(pos.hashkey));
    std::printf("\n side = %s", pos.side == WHITE ? "w" : "b");
    std::printf("\n majors = %d", pos.majors);
    std::printf("\n ply = %d", pos.ply);
    std::fputs("\n wk = ", stdout);
    printSquareName(pos.kingSq[WHITE]);
    std::fputs("\n bk = ", stdout);
    printSquareName(pos.kingSq[BLACK]);
    const int white = pos.material[WHITE], black = pos.material[BLACK];
    std::printf("\n white material = %d black material = %d (diff = %d)", white, black, white - black);
    std::printf("\n fifty = %d\n\n", pos.fifty);
}

void readSettingsAndSizeTable() {
    if (!readSettingsFile(DEFAULT_HASH_MB, MIN_HASH_MB)) return;
    releaseHashTable();
    sizeHashTable(settings.Hash);
}

void xboardLoop() {
    // XBoard interrupts an engine with SIGINT unless the engine declines the signal in its
    // features, and these do not; the signal's default action would end the program.
    platform::ignoreInterrupt();
    readSettingsAndSizeTable();
    parseFen(START_FEN);
    clearHashTable();
    dialogue = Dialogue{};
    std::fputs("\n", stdout);
    resetLimits();
    settings.xboardMode = 1;
    searchOptions.OwnBook = 1;

    for (;;) {
        std::fflush(stdout);
        engineTurn();
        if (readCommandLine(lineBuffer, LINE_SIZE) < 0) quitProgram();  // the interface has gone
        if (lineBuffer[0] == '\n') continue;
        text::firstWord(lineBuffer, wordBuffer, LINE_SIZE);
        runCommand(lineBuffer, wordBuffer);
    }
}
