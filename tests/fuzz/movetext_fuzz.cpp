// SPDX-License-Identifier: GPL-3.0-or-later
// Move text against a position: each line of the input goes to parseMove or userMove in
// turn (the first byte picks the position and which comes first). A move is played only
// when it is legal, a refusal changes nothing, and the position always agrees with itself.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "notation/notation.h"
#include "support/snapshot.h"

namespace {
// Castling both ways, en passant, promotions to every piece, nightrider pins.
constexpr const char* positions[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "rnbqkbhr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "4k3/1n6/8/8/8/B6R/8/4K2R w K - 0 1",
};
constexpr int MAX_LINES = 200;

bool legalNow(Move m) {
    generateMoves();
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) {
        if (pos.moveStack[i].move != m) continue;
        const int illegal = makeMove(m);
        takeBack();
        return !illegal;
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzStart();
    if (size == 0) return 0;
    const int choice = data[0];
    require(parseFen(positions[(choice >> 1) % (sizeof positions / sizeof *positions)]), "position");
    std::string text = asText(data + 1, size - 1);
    bool typed = choice & 1;
    size_t at = 0;
    for (int lines = 0; lines < MAX_LINES && at <= text.size(); ++lines) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;

        const Snapshot before = snapshot();
        const int records = undoCount;
        if (typed) {
            userMove(line.c_str());
        } else {
            int promoted = 0;
            const int index = parseMove(line.c_str(), promoted);
            if (index >= 0) {
                // Nothing past the four squares and the letter of a promotion was read.
                require(line.size() >= 4u + promoted, "a move made of less text than it needs");
            }
        }
        if (undoCount == records) {
            require(snapshot() == before, "a refused move changed the position");
        } else {
            require(undoCount == records + 1 && pos.ply == 0, "one game move, at ply 0");
            const Move played = undoList[undoCount - 1].move;
            takeBack();
            settleGamePly();
            require(snapshot() == before, "a played move does not take back exactly");
            require(legalNow(played), "an illegal move was played");
            makeMove(played);
            settleGamePly();
        }
        requireConsistentPosition();
        typed = !typed;
    }
    return 0;
}
