// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "support/snapshot.h"

namespace {
// Backs the fuzz targets with set-up and self-checks on the global position. fuzzStart has to come
// first, since it fills the tables and enters the directory that writeFile's relative names land
// in. Failed checks all go through require, which aborts, so the fuzzer sees a crash. mkdtemp
// overwrites the X's of this array in place, and removeScratch later reads the finished name from
// it.
char scratch[] = "/tmp/vorn-fuzz-XXXXXX";
void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
}  // namespace

void fuzzStart() {
    static bool started = false;
    if (started) return;
    started = true;
    fillCastleMask();
    fillSquareDistance();
    require(mkdtemp(scratch) != nullptr && chdir(scratch) == 0, "no scratch directory");
    std::atexit(removeScratch);
    require(symlink("/dev/null", "log.txt") == 0, "no log link");
}

void require(bool ok, const char* what) {
    if (ok) return;
    // abort runs no atexit handlers, so after a failed check the scratch directory stays on disk.
    std::fprintf(stderr, "\nfuzz check failed: %s\n", what);
    std::abort();
}

std::string asText(const uint8_t* data, size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    // Without a NUL, find gives npos and substr keeps the whole text.
    return s.substr(0, s.find('\0'));
}

void requireConsistentPosition() {
    require(pos.hashkey == keyFromScratch(), "key differs from the key computed from scratch");
    int kings[2] = {0, 0}, men = 0;
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        const int p = pos.board[sq].piece;
        if (p == OFFBOARD || p == EMPTY) continue;
        require(p >= wP && p <= bK, "unknown piece code");
        const int side = (p & 1) ? WHITE : BLACK;
        if (p == wK || p == bK) {
            ++kings[side];
            require(pos.kingSq[side] == sq, "king square not recorded");
        }
        ++men;
        // Slots count from 1.
        const int slot = pos.pieceIndex[sq];
        require(slot >= 1 && slot <= pos.pieceCount && pos.pieceList[slot] == sq, "piece list misses a man");
    }
    require(kings[WHITE] == 1 && kings[BLACK] == 1, "a king is missing");
    int listed = 0;
    // Zero entries are empty slots. Each man already has a slot naming his own square, so a higher
    // count means a stale entry: two men but three nonzero entries fails.
    for (int i = 1; i <= pos.pieceCount; ++i) listed += pos.pieceList[i] != 0;
    require(listed == men, "piece list holds men that are gone");
}

void requireExactTakeBacks() {
    generateMoves();
    const int first = pos.firstMove[pos.ply], last = pos.firstMove[pos.ply + 1];
    const Snapshot root = snapshot();
    for (int i = first; i < last; ++i) {
        // Nonzero means the move was illegal, yet it still has to be taken back, so takeBack below
        // runs either way.
        if (!makeMove(pos.moveStack[i].move)) {
            require(pos.hashkey == keyFromScratch(), "key after a move");
            generateMoves();
            const Snapshot after = snapshot();
            for (int j = pos.firstMove[pos.ply]; j < pos.firstMove[pos.ply + 1]; ++j) {
                makeMove(pos.moveStack[j].move);
                require(pos.hashkey == keyFromScratch(), "key after a reply");
                takeBack();
                require(snapshot() == after, "a reply was not taken back exactly");
            }
        }
        takeBack();
        require(snapshot() == root, "a move was not taken back exactly");
    }
}

void writeFile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(name, "wb");
    require(f != nullptr, "cannot write a file in the scratch directory");
    // Empty input still creates or truncates the file.
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}
