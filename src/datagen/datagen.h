// SPDX-License-Identifier: GPL-3.0-or-later
// Training positions from the strong engine's games against itself, for the network
// trainer in tools/nnue. `vorn --strong datagen OUT` plays the games (one process per
// core), `vorn --strong datagen show FILE` reads a file back.
//
// The file: a 16-byte header, then records of 32 bytes, every number little-endian.
//   header  bytes 0-7 "VORNDATA", 8-11 version (1), 12-15 record size (32)
//   record  0-7    occupancy: bit 8 * rank + file (a1 = bit 0) set for every man
//           8-23   one 4-bit code per man in the order of the occupancy bits, low
//                  nibble first: kind + 6 for Black, kinds pawn, nightrider, bishop,
//                  rook, queen, king (0..5); unused nibbles 0
//           24-25  the search score in centipawns from the side to move (int16)
//           26     bit 0 White to move; bits 1-4 castling rights (K, Q, k, q from
//                  bit 4 down to bit 1); bits 5-6 the game's result for White
//                  (0 lost, 1 drawn, 2 won)
//           27     the en-passant square as 1 + its bit, 0 for none
//           28     the halfmove clock (at most 255)
//           29-31  a 24-bit number of the game (held-out sets are split by it)
// A file holds whole records only: each game's records go out in one write at its end,
// and a run that finds a cut record at the end of the file it appends to drops it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace datagen {

constexpr size_t HEADER_SIZE = 16;
constexpr size_t RECORD_SIZE = 32;
constexpr uint32_t FORMAT_VERSION = 1;

enum Result : uint8_t { BLACK_WINS = 0, DRAW = 1, WHITE_WINS = 2 };

// A record unpacked.
struct Record {
    uint64_t occupied = 0;
    uint8_t men[32] = {};  // codes in occupancy order, as in the file
    int16_t score = 0;
    bool whiteToMove = true;
    uint8_t castling = 0;  // the board's castleFlags
    uint8_t enPassant = 0; // 1 + bit, 0 for none
    uint8_t fifty = 0;
    uint8_t result = DRAW;
    uint32_t game = 0;     // 24 bits
    bool operator==(const Record&) const = default;
};

void encode(const Record& r, uint8_t out[RECORD_SIZE]);
Record decode(const uint8_t in[RECORD_SIZE]);
void writeHeader(uint8_t out[HEADER_SIZE]);
// Whether the first HEADER_SIZE bytes are this program's header of this version.
bool headerValid(const uint8_t* in, size_t size);

// The current board as a record (score, result and game left as given).
Record fromBoard();
// The record's position as FEN text.
std::string toFen(const Record& r);

// Hands each record of a file to `take`, in order; false with `error` set when the file
// cannot be read or is not such a file. A cut record at the end is left out, its bytes
// counted in `cutBytes`.
bool forEachRecord(const char* path, const std::function<void(const Record&)>& take, size_t& cutBytes,
                   std::string& error);

// `vorn --strong datagen ARGS`.
int run(int argc, char** argv);

}  // namespace datagen
