// The opening book: "binbook.bin", 24-byte little-endian records keyed by the position
// key, read once at start-up and looked up at the start of every search.
#pragma once

#include <cstdint>
#include <vector>

struct BookEntry {
    uint64_t key;
    char move[8];
    int32_t frequency;
    uint32_t unused;
};

extern std::vector<BookEntry> bookEntries;

// 0 when the file was opened, -1 when it could not be.
int loadBook();
// moveStack index of the chosen book move for the current position, or -1.
int probeBook();
// moveStack index of the first generated move with the text's squares, or -1.
int bookMoveIndex(const char* text);
