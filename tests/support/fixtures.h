// SPDX-License-Identifier: GPL-3.0-or-later
// Shared set-up for unit tests: the start-up tables and a position from FEN, moves found
// by their text and played, random legal games, and captured standard output.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/snapshot.h"

// Fills the start-up tables once and sets up `fen` (which must be accepted).
void setUp(const char* fen);
// The same for tests of static terms, whose positions may have the side not to move in
// check.
void setUpIgnoringCheck(const char* fen);


// A fixed linear congruential generator, so that random games repeat exactly.
struct Lcg {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

// The generated move written `text` (legal or not), or the legal one; a move that is not
// there fails the test and gives 0.
Move generatedMove(const char* text);
Move legalMove(const char* text);

// Plays blank-separated moves in coordinate text as game moves, through parseMove as the
// dialogues play them (ply back to 0, every move in the game record). A refused move
// fails the test; what parseMove writes is swallowed.
void playMoves(const char* moves);

// Plays one random legal game of at most `plies` moves from the current position, as
// game moves (ply kept where it was, so the move lists never pile up), calls `visit` in
// every position reached, the first one included, then takes every move back.
// Returns the number of moves played.
int randomGame(Lcg& rng, int plies, const std::function<void()>& visit);

// FEN of the current position; with `mirrored` the colour-mirrored twin (ranks mirrored,
// colours, side to move, castling rights and en-passant square swapped with them).
std::string fenOfPosition(bool mirrored);

// Positions that reach castling, en passant, promotions and nightrider pins quickly.
const std::vector<const char*>& variedPositions();

// What `f` writes to standard output: file descriptor 1 points at a temporary file for
// the call, so that printf and fputs are caught as well as the streams.
std::string captureStdout(const std::function<void()>& f);
