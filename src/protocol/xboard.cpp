// The XBoard dialogue. Here the engine keeps the game: it decides at the top of every
// pass whether the game is over and whether it is to move, so a search that input cut
// short is simply started again once that input has been dealt with.
#include <cctype>
#include <csignal>
#include <cstdio>

#include "driver/driver.h"
#include "notation/notation.h"
#include "protocol/protocol.h"
#include "protocol/textutil.h"
#include "search/search.h"

namespace {

constexpr size_t LINE_SIZE = 65536;
char lineBuffer[LINE_SIZE];
char wordBuffer[LINE_SIZE];

constexpr int NO_SIDE = 2;  // engineSide in force mode: the engine only records moves

// By piece code: 13 is an empty square; 0, a border cell, is never shown.
constexpr char pieceLetter[14] = {'?', 'P', 'p', 'N', 'n', 'B', 'b', 'R', 'r', 'Q', 'q', 'K', 'k', '.'};

enum Command {
    XBOARD, PROTOVER, VARIANT, ACCEPTED, LEVEL, NEW, QUIT, FORCE, GO, PR, SD, ST, TIME, OTIM,
    USERMOVE, PING, DRAW, SETBOARD, HINT, RESULT, BK, WHITE_CMD, BLACK_CMD, REMOVE, UNDO, HARD,
    EASY, POST, NOPOST, NAME, COMPUTER, RANDOM, UNKNOWN
};

struct CommandName {
    const char* name;
    size_t count;  // leading characters that must agree; a text's end counts as one
};

// In matching order: short counts make "stop" an "st" and "bkx" a "bk".
constexpr CommandName commandNames[UNKNOWN] = {
    {"xboard", 6},   {"protover", 6}, {"variant", 6}, {"accepted", 6}, {"level", 6},
    {"new", 3},      {"quit", 4},     {"force", 5},   {"go", 2},       {"pr", 2},
    {"sd", 2},       {"st", 2},       {"time", 4},    {"otim", 4},     {"usermove", 8},
    {"ping", 4},     {"draw", 4},     {"setboard", 8}, {"hint", 4},    {"result", 6},
    {"bk", 2},       {"white", 5},    {"black", 5},   {"remove", 6},   {"undo", 4},
    {"hard", 4},     {"easy", 4},     {"post", 4},    {"nopost", 4},   {"name", 4},
    {"computer", 4}, {"random", 4},
};

bool matches(const char* word, const CommandName& c) {
    for (size_t i = 0; i < c.count; ++i) {
        const int a = std::tolower(static_cast<unsigned char>(word[i]));
        const int b = std::tolower(static_cast<unsigned char>(c.name[i]));
        if (a != b) return false;
        if (a == 0) return true;  // both texts end here
    }
    return true;
}

Command lookUp(const char* word) {
    for (int i = 0; i < UNKNOWN; ++i)
        if (matches(word, commandNames[i])) return static_cast<Command>(i);
    return UNKNOWN;
}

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

void xboardLoop() {
    // XBoard interrupts an engine with SIGINT unless the engine declines the signal in its
    // features, and these do not; the signal's default action would end the program.
    std::signal(SIGINT, SIG_IGN);
    readSettingsFile();
    parseFen(START_FEN);
    clearHashTable();
    int engineSide = NO_SIDE;
    std::fputs("\n", stdout);
    resetLimits();
    settings.xboardMode = 1;
    searchOptions.OwnBook = 1;

    // Values of the last "level"; reading a "level" keeps those it cannot read. The base
    // time is skipped: the clock comes with "time" and "otim".
    int levelMoves = 0, levelIncrement = 0;

    for (;;) {
        std::fflush(stdout);
        if (insufficientMaterial()) std::fputs("\n1/2-1/2 (insufficient material)\n", stdout);
        if (checkGameEnd()) engineSide = NO_SIDE;

        if (engineSide == pos.side) {
            if (limits.xboardTime != -1) {
                const bool white = engineSide == WHITE;
                limits.wtime = white ? limits.xboardTime : limits.xboardOtim;
                limits.btime = white ? limits.xboardOtim : limits.xboardTime;
            }
            think();
            std::fflush(stdout);
            if (checkGameEnd()) engineSide = NO_SIDE;
            // The engine can never move once the record is full: stop rather than search forever.
            if (undoCount >= GAME_RECORD_LIMIT) engineSide = NO_SIDE;
            if (limits.movestogo == 0) limits.movestogo = levelMoves;
        }

        if (input::readLine(lineBuffer, LINE_SIZE) < 0) quitProgram();  // the interface has gone
        if (lineBuffer[0] == '\n') continue;
        const char* line = lineBuffer;
        text::firstWord(line, wordBuffer, LINE_SIZE);
        const char* word = wordBuffer;
        const Command command = lookUp(word);

        switch (command) {
            case XBOARD:
                std::printf("received %s", word);
                break;
            case PROTOVER:
                std::fputs("feature usermove=1\n", stdout);
                std::fputs("feature ping=1\n", stdout);
                std::fputs("feature setboard=1\n", stdout);
                std::fputs("feature reuse=1\n", stdout);
                std::fputs("feature colors=0\n", stdout);
                std::fputs("feature variants=\"fairy\"\n", stdout);
                std::fputs("feature name=0\n", stdout);
                std::fputs("feature done=1\n", stdout);
                echo(word);
                break;
            case LEVEL:
                resetLimits();
                echo(word);
                // "level 0 2:30 0" stops at the colon and keeps the earlier increment.
                std::sscanf(line, "level %d %*d %d", &levelMoves, &levelIncrement);
                if (levelMoves != 0) {
                    limits.movestogo = levelMoves;
                    std::printf("movestogo = %g\n", limits.movestogo);
                }
                if (levelIncrement != 0) limits.winc = limits.binc = levelIncrement * 1000.0;
                limits.depth = -1;
                break;
            case NEW:
                echo(word);
                parseFen(START_FEN);
                clearHashTable();
                engineSide = BLACK;
                break;
            case QUIT:
                echo(word);
                quitProgram();
            case FORCE:
                echo(word);
                engineSide = NO_SIDE;
                break;
            case GO:
                echo(word);
                engineSide = pos.side;
                break;
            case PR:
                echo(word);
                printBoard();
                break;
            case SD:
                limits.depth = text::readInt(text::past(line, "sd "));
                std::printf("depth set to %d\n", limits.depth);
                echo(word);
                break;
            case ST:
                limits.movetime = text::readInt(text::past(line, "st ")) * 1000.0;
                std::printf("movetime %g\n", limits.movetime);
                echo(word);
                limits.depth = -1;
                std::fputs("\n", stdout);
                break;
            case TIME:
            case OTIM: {
                const bool own = command == TIME;
                const char* argument = text::past(line, "time ");  // "otim " is as long
                limits.depth = -1;
                (own ? limits.xboardTime : limits.xboardOtim) = text::readInt(argument) * 10.0;
                echo(word);
                std::printf("%s %s\n", own ? "time" : "otim", argument);
                break;
            }
            case USERMOVE:
                userMove(text::past(line, "usermove "));
                echo(word);
                break;
            case PING:
                echo(word);
                std::printf("pong %d\n", text::readInt(text::past(line, "ping ")));
                break;
            case DRAW:
                if (materialCanWin(countMen()) == 0) std::fputs("offer draw\n", stdout);
                break;
            case SETBOARD:
                parseFen(text::past(line, "setboard "));  // a refused text leaves the position
                printBoard();
                break;
            case WHITE_CMD:
                engineSide = WHITE;
                echo(word);
                break;
            case BLACK_CMD:
                engineSide = BLACK;
                echo(word);
                break;
            case REMOVE:
            case UNDO: {
                int moves = command == REMOVE ? 2 : 1;
                echo(word);
                printBoard();
                for (; moves > 0 && undoCount > 0; --moves) {
                    takeBackGameMove();
                    printBoard();
                }
                break;
            }
            case POST:
                limits.post = 1;
                echo(word);
                break;
            case NOPOST:
                limits.post = 0;
                echo(word);
                break;
            case VARIANT:
            case ACCEPTED:
            case HINT:
            case RESULT:
            case BK:
            case HARD:
            case EASY:
            case NAME:
            case COMPUTER:
            case RANDOM:
                echo(word);
                break;
            case UNKNOWN:
                std::printf("\nerror %s", line);
                break;
        }
    }
}
