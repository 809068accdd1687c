// The two dialogues and what they share: the search limits that steer a search, the
// time budget, and the think step that turns a request for a move into a reported move.
#pragma once

// Times are milliseconds; -1 means "not given".
struct SearchLimits {
    int depth = -1;
    double wtime = -1, btime = -1;
    double winc = -1, binc = -1;
    double movestogo = -1;
    double movetime = -1;
    double xboardTime = -1, xboardOtim = -1;
    double startTime = -1, stopTime = -1;
    int infinite = 0;
    int post = 1;
    int searchInterrupted = 0;
};

extern SearchLimits limits;
extern int stopSearch;   // 1: every node unwinds at once
extern double alloctime;

void resetLimits();
double allotTime();

// Budget, search, play the move on the game board and report it.
void think();

[[noreturn]] void uciEntry();
[[noreturn]] void uciLoop();
void uciPosition(const char* line);
void uciSetOption(const char* line);
void uciGo(const char* line);

[[noreturn]] void xboardLoop();
void printBoard();
