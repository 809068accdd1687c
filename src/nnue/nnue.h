// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's learned evaluation: a network of 768 board inputs (colour, kind of
// man, square, seen from one side) -> HIDDEN per side -> clipped ReLU -> 1, trained by
// tools/nnue. The first layer is kept as accumulators, one pair per ply on a stack the
// search owns; a move changes only the few columns of the men it moves, takes or
// promotes, so each ply adds and subtracts those instead of summing every man again.
// Updates are lazy: push records what a move changes, evaluate brings the accumulators
// up to date from the nearest ply that is. One network is active at a time: the one
// built into the program, or one loaded from a file.
//
// The network file, every number little-endian:
//   bytes 0-7 "VORNNNUE", then uint32 version (1), inputs (768), hidden (HIDDEN),
//   QA (255), QB, scale; int16 feature weights [768][hidden] (x QA), int16 feature
//   biases [hidden] (x QA), int16 output weights [2 x hidden] (x QB; the side to move's
//   half first), int32 output bias (x QA x QB), uint32 FNV-1a checksum of all before it.
// The score in centipawns is (output weights . clamp(accumulators, 0, QA) + bias) x scale
// / (QA x QB), from the side to move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/board.h"

namespace nnue {

constexpr int INPUTS = 768;
constexpr int HIDDEN = 256;
constexpr int QA = 255;
constexpr uint32_t FILE_VERSION = 1;
constexpr size_t FILE_SIZE = 32 + 2 * (size_t{INPUTS} * HIDDEN + HIDDEN + 2 * HIDDEN) + 4 + 4;

// The first layer's sums for both views: [BLACK] seen from Black, [WHITE] from White.
struct alignas(64) Accumulator {
    int16_t v[2][HIDDEN];
};

// One ply: its accumulators, whether they are up to date, and what the move into this
// ply changed (men as piece code and board square).
struct StackEntry {
    Accumulator acc;
    bool ready;
    uint8_t adds, subs;
    uint8_t addPiece[2], addSquare[2], subPiece[2], subSquare[2];
};
constexpr int STACK_SIZE = MAX_SEARCH_PLY + 4;
struct Stack {
    StackEntry entry[STACK_SIZE];
};

// Makes the network in `data` the active one; false with the reason in `error` (wrong
// size, magic, version, shape, or checksum), the active network then stays.
bool load(const uint8_t* data, size_t size, std::string& error);
// The same from a file (at most a few megabytes are read).
bool loadFile(const char* path, std::string& error);
// Back to the network built into the program.
void loadEmbedded();
// The network built into the program, as its file holds it.
const uint8_t* embeddedData();
size_t embeddedSize();

// Each operation reads the position `at` (a search thread's own); the forms without it
// read the one global position.
// The accumulators of the position summed from scratch.
void refresh(const Position& at, Accumulator& acc);
void refresh(Accumulator& acc);
// The score of the position from `acc`, for the side to move, in centipawns.
int evaluate(const Position& at, const Accumulator& acc);
int evaluate(const Accumulator& acc);

// The stack entry of `ply` summed from scratch (the root of a search).
void reset(const Position& at, Stack& s, int ply);
void reset(Stack& s, int ply);
// Before `m` is made at `ply`: what it changes, for the entry of ply + 1.
void push(const Position& at, Stack& s, int ply, Move m);
void push(Stack& s, int ply, Move m);
// Before a null move at `ply`: the entry of ply + 1 changes nothing.
void pushNull(Stack& s, int ply);
// The score of the position, which stands at `ply`; brings its entry up to date.
int evaluate(const Position& at, Stack& s, int ply);
int evaluate(Stack& s, int ply);

// Which vector code the build and the processor chose: "avx2", "sse2", "wasm-simd" or
// "portable".
const char* kernelName();

}  // namespace nnue
