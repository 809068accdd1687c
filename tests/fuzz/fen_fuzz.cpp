// SPDX-License-Identifier: GPL-3.0-or-later
// FEN set-up: a refused text leaves the position exactly as it was; an accepted one
// gives a position that agrees with itself, whose moves all take back exactly, in which
// the side that has just moved is not in check, and whose evaluation stays below the
// mate scores. The strict reading takes only texts that the lenient one takes too, with
// the same meaning, and never a pawn on the first or last rank.
#include <string>

#include "eval/eval.h"
#include "fuzz/fuzz_support.h"
#include "notation/notation.h"
#include "support/snapshot.h"

namespace {
// A game in progress, so that "unchanged" covers the game record too.
void setUpBusyGame() {
    require(parseFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"), "busy position");
    int promoted = 0;
    require(parseMove("e1g1", promoted) >= 0, "castling");
    settleGamePly();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzStart();
    const std::string text = asText(data, size);
    setUpBusyGame();
    const Snapshot before = snapshot();
    const bool strict = setUpStrictFen(text.c_str()) == FenField::None;
    const Snapshot strictPosition = snapshot();
    if (strict) {
        constexpr uint64_t firstAndLastRank = 0xFF000000000000FFULL;
        require(!((pos.pieceSet[wP] | pos.pieceSet[bP]) & firstAndLastRank), "a pawn on the first or last rank");
    } else {
        require(strictPosition == before, "a FEN refused by the strict reading changed the position");
    }

    setUpBusyGame();
    if (!parseFen(text.c_str())) {
        require(snapshot() == before, "a refused FEN changed the position");
        require(!strict, "the strict reading took a FEN that the lenient one refuses");
        return 0;
    }
    if (strict) require(snapshot() == strictPosition, "the two readings set up different positions");
    requireConsistentPosition();
    require(!attacked(pos.kingSq[pos.side ^ 1], pos.side), "the side not to move is in check");
    const int score = evaluate();
    require(score <= MAX_EVAL && score >= -MAX_EVAL, "evaluation in the mate range");
    requireExactTakeBacks();
    return 0;
}
