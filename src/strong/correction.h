// SPDX-License-Identifier: GPL-3.0-or-later
// How far the static evaluation has been off in positions alike (the same pawns, or the
// same men of each kind): a table by side to move and a key, each entry a running
// tendency moved toward the searched score after a node's search. The search adds it to
// the static score before it prunes by it.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/board_state.h"

namespace strong {

constexpr int CORRECTION_MAX = 1024;  // an entry's bound
constexpr int CORRECTION_SCALE = 512;  // an entry times its weight over this: centipawns

struct CorrectionTable {
    static constexpr int BITS = 14;
    int16_t entries[2][1 << BITS];

    void clear() { std::memset(entries, 0, sizeof entries); }
    int16_t& at(int side, uint64_t key) { return entries[side][key >> (64 - BITS)]; }

    // Toward the search's verdict on the static score, by depth; each step a share of
    // what is left to the bound, so that the entry never passes it.
    static void update(int16_t& entry, int diff, int depth, int bonusMax) {
        const int bonus = std::clamp(diff * depth / 8, -bonusMax, bonusMax);
        entry = static_cast<int16_t>(entry + bonus - entry * std::abs(bonus) / CORRECTION_MAX);
    }
};

// The men's counts of each kind and colour packed four bits each (no kind reaches 16
// men), spread by a multiply: the top bits index a table.
inline uint64_t materialKey(const Position& p) {
    uint64_t packed = 0;
    for (int piece = wP; piece <= bQ; ++piece)
        packed = packed << 4 | static_cast<uint64_t>(std::popcount(p.pieceSet[piece]));
    return packed * 0x9E3779B97F4A7C15ULL;
}

}  // namespace strong
