// SPDX-License-Identifier: GPL-3.0-or-later
// Book files made by hand for the tests: records keyed with the engine's own key
// tables, computed here from a FEN independently of the engine's set-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

// The key of a FEN position as the engine keeps it: every man, the side to move, the
// castling rights and the en-passant square (0 when there is none).
inline uint64_t keyOf(const std::string& fen) {
    const std::string letters = "PpHhBbRrQqKk";
    uint64_t key = 0;
    size_t i = 0;
    for (int index = 0; i < fen.size() && fen[i] != ' '; ++i) {
        const char c = fen[i] == 'N' ? 'H' : fen[i] == 'n' ? 'h' : fen[i];
        if (c >= '1' && c <= '8') {
            index += c - '0';
        } else if (const size_t at = letters.find(c); at != std::string::npos) {
            key ^= pieceKey[at + 1][fenSquare[index++]];
        }
    }
    const bool white = fen.at(++i) == 'w';
    i += 2;
    int castle = 0;
    for (; fen[i] != ' '; ++i) {
        if (fen[i] == 'K') castle |= CASTLE_WK;
        if (fen[i] == 'Q') castle |= CASTLE_WQ;
        if (fen[i] == 'k') castle |= CASTLE_BK;
        if (fen[i] == 'q') castle |= CASTLE_BQ;
    }
    ++i;
    const int ep = fen[i] == '-' ? 0 : square(fen[i] - 'a', fen[i + 1] - '1');
    return key ^ sideKey[white ? WHITE : BLACK] ^ castleKey[castle] ^ epKey[ep];
}

inline void putLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) out += static_cast<char>((value >> (8 * b)) & 0xFF);
}

struct Record {
    uint64_t key;
    std::string move;  // at most 8 bytes; the rest of the field is NUL
    int32_t frequency;
    uint32_t unused = 0;
};

inline std::string bookFile(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) {
        putLittleEndian(out, r.key, 8);
        std::string field = r.move.substr(0, 8);
        field.resize(8, '\0');
        out += field;
        putLittleEndian(out, static_cast<uint32_t>(r.frequency), 4);
        putLittleEndian(out, r.unused, 4);
    }
    return out;
}

