// SPDX-License-Identifier: GPL-3.0-or-later
// The book file: the input is "binbook.bin". It is loaded, then probed from positions
// that books hold (the start and a few moves in) and from others; every move it gives
// must be a legal move of the position, and probing changes nothing.
#include "book/book.h"
#include "fuzz/fuzz_support.h"
#include "notation/notation.h"
#include "support/snapshot.h"

namespace {
constexpr const char* lines[][4] = {
    {"", "", "", ""},
    {"e2e4", "", "", ""},
    {"e2e4", "e7e5", "", ""},
    {"d2d4", "g8f6", "c2c4", ""},
    {"g1f3", "d7d5", "g2g3", "b8c6"},
};

void probeHere() {
    const Snapshot before = snapshot();
    const int index = probeBook();
    require(snapshot() == before, "probing changed the position");
    if (index < 0) return;
    require(index >= pos.firstMove[pos.ply] && index < pos.firstMove[pos.ply + 1], "book index outside the list");
    const int illegal = makeMove(pos.moveStack[index].move);
    takeBack();
    require(!illegal, "the book gave an illegal move");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzStart();
    writeFile("binbook.bin", data, size);
    bookEntries.clear();
    require(loadBook() == 0, "the book was not opened");
    require(bookEntries.size() == size / 24, "one entry per whole record");
    for (const auto& line : lines) {
        require(parseFen(START_FEN), "start");
        for (const char* move : line) {
            if (!*move) break;
            int promoted = 0;
            require(parseMove(move, promoted) >= 0, "opening move");
        }
        probeHere();
    }
    require(parseFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"), "busy position");
    probeHere();
    return 0;
}
