// SPDX-License-Identifier: GPL-3.0-or-later
// The search: iterative deepening over a fail-hard alpha-beta search with a
// transposition table, null move, fractional extensions in 1/64 ply, and a capture-only
// quiescence search; moves are ordered by principal variation, hash move, mate killer,
// capture value, killers and history. All state is global and fixed in size; nothing is
// allocated while searching.
#pragma once

#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------------------------
// Transposition table
// ---------------------------------------------------------------------------------

enum Bound : int16_t { BOUND_EMPTY = 0, BOUND_LOWER = 1, BOUND_UPPER = 2, BOUND_EXACT = 3 };

struct HashEntry {
    uint32_t keyLow;
    uint32_t keyHigh;
    int16_t depth;   // whole plies
    int16_t score;   // mate scores as searched, no ply adjustment
    int16_t bound;
    int16_t nullOk;
    Move move;
};

constexpr int DEFAULT_HASH_MB = 16;     // the size at start-up and without a settings file
constexpr int MIN_HASH_MB = 4;          // smaller requests are raised to this
constexpr int HASH_OPTION_MAX_MB = 512;  // the upper end the UCI option announces

extern HashEntry* thash;   // null after a failed allocation or once released
extern int64_t numelem;

int64_t entriesFor(int megabytes);
// The slot of a key: key % numelem.
uint64_t hashSlot(uint64_t key);
// The most bytes a table may take: half the machine's physical memory, or what was set
// (0 goes back to asking the system). A larger size is refused as a failed allocation.
int64_t hashByteLimit();
void setHashByteLimit(int64_t bytes);
// Makes an empty table of that size without a word; false when it could not be had.
// The caller has released any old one.
bool allocateHashTable(int megabytes);
// The same, reporting the size (and a failure) as the dialogues do.
void sizeHashTable(int megabytes);
void clearHashTable();
void releaseHashTable();

// Probe of the entry for the current key: nullptr when the slot holds another position.
HashEntry* probeHash();
// Starts loading the current key's slot, so that the probe of the node about to be
// searched finds it in the cache.
void prefetchHash();
void storeHash(int plies, int score, int bound, int nullOk, Move move);

// ---------------------------------------------------------------------------------
// Limits and options: the protocols and the poll fill them, the search obeys them
// ---------------------------------------------------------------------------------

// Times are milliseconds; -1 means "not given".
struct SearchLimits {
    int depth = -1;
    double wtime = -1, btime = -1;
    // Whether a clock was given at all: -1 is both the value of a missing clock and one
    // that a "go" may give, and a clock given below zero has run out.
    bool wtimeGiven = false, btimeGiven = false;
    // The side to move at the root, whose clock a "ponderhit" in mid-search asks about;
    // -1 before a search starts, when the position's side to move is the root's.
    int rootSide = -1;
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
// The most of its own clock a search timed by the clocks may use: half of it, so that
// the move arrives before the flag even where the budget would reach past the clock.
// Nothing for a mover's clock given below zero; untimed otherwise.
double clockLimit();

// What the protocol in use asks of the search; set when a protocol is chosen.
struct SearchOptions {
    int OwnBook = 0;  // 1: calc may play a book move
    int uciMode = 0;  // 1: iterations are reported as UCI "info" lines
};
extern SearchOptions searchOptions;

// ---------------------------------------------------------------------------------
// Search state
// ---------------------------------------------------------------------------------

constexpr int MAX_PLY = 48;  // capacity of the per-ply tables, above MAX_SEARCH_PLY
constexpr int MATE = 10000;
constexpr int INF = 10000;
// A score above this is a mate found for the side to move; mates are MATE - ply.
constexpr int MATE_THRESHOLD = 9000;
// A null-move reply scoring below this means the side to move is being mated.
constexpr int MATED_THRESHOLD = -9900;
// Depths are counted in 1/64 ply, so extensions can add fractions of a ply.
constexpr int ONE_PLY = 64;
// The deepest iteration: its root depth reaches the deepest ply.
constexpr int DEEPEST_ITERATION = MAX_SEARCH_PLY + 1;
// Nodes between two looks at the clock and the input.
constexpr int64_t POLL_INTERVAL = 2048;
// What the search runs at each look at the input, to act on what has arrived (it may
// set stopSearch or change the limits); the driver installs the protocols' poll at
// start-up. Null: nothing is asked.
extern int (*inputPollHook)();
extern int pollingEnabled;  // 0 for benchmark runs, which must not read standard input

extern int64_t nodes, qnodes;  // main and quiescence nodes of the current search
extern int followPv;
extern int inCheckFlag[MAX_PLY + 2];  // entry p + 2 is the node at ply p
extern MoveEntry pv[MAX_PLY][MAX_PLY];
extern int pvLength[MAX_PLY];

extern MoveEntry killer1[MAX_PLY], killer2[MAX_PLY], killer3[MAX_PLY];
extern int killerScore1[MAX_PLY], killerScore2[MAX_PLY];
extern MoveEntry mateKiller[MAX_PLY];
extern HistoryTable hist;  // raised at each better move, read by the generator

extern MoveEntry bestMove;
extern int iterDepth;

void checkTime();
void recordBestLine(int p, const MoveEntry& m);
void orderMoves(Move hashMove);
void pickMove(int i);
void updateKillers(int score, const MoveEntry& e);

// 0 while the search counters are within the capacities of the tables.
int plyok();

int quiesce(int alpha, int beta);
int alphaBeta(int alpha, int beta, int depth, int nullOk);

// Asks the book, then deepens ply by ply; the move to play ends up in bestMove.
void calc();
void printIteration(int score);

// Hook for the opening book: the moveStack index of a book move, or -1.
int bookProbe();

// Fixed-depth searches over built-in positions; prints the node total.
int runBench(int depth);
