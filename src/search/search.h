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

extern HashEntry* thash;   // null after a failed allocation or once released
extern int64_t numelem;

int64_t entriesFor(int megabytes);
// Sizes, allocates, reports and clears the table; the caller has released any old one.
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
// Search state
// ---------------------------------------------------------------------------------

constexpr int MAX_PLY = 48;
constexpr int MATE = 10000;
constexpr int INF = 10000;

extern int64_t nodes, qnodes;  // main and quiescence nodes of the current search
extern int followPv;
extern int inCheckFlag[MAX_PLY + 2];  // entry p + 2 is the node at ply p
extern MoveEntry pv[MAX_PLY][MAX_PLY];
extern int pvLength[MAX_PLY];

extern MoveEntry killer1[MAX_PLY], killer2[MAX_PLY], killer3[MAX_PLY];
extern int killerScore1[MAX_PLY], killerScore2[MAX_PLY];
extern MoveEntry mateKiller[MAX_PLY];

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
