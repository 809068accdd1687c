// SPDX-License-Identifier: GPL-3.0-or-later
// FEN set-up: a refused text leaves the position exactly as it was; an accepted one
// gives a position that agrees with itself, whose moves all take back exactly, in which
// the side that has just moved is not in check, and whose evaluation stays below the
// mate scores.
#include "eval/eval.h"
#include "fuzz/fuzz_support.h"
#include "notation/notation.h"
#include "support/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzStart();
    // A game in progress, so that "unchanged" covers the game record too.
    require(parseFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"), "busy position");
    int promoted = 0;
    require(parseMove("e1g1", promoted) >= 0, "castling");
    settleGamePly();

    const Snapshot before = snapshot();
    if (!parseFen(asText(data, size).c_str())) {
        require(snapshot() == before, "a refused FEN changed the position");
        return 0;
    }
    requireConsistentPosition();
    require(!attacked(pos.kingSq[pos.side ^ 1], pos.side), "the side not to move is in check");
    const int score = evaluate();
    require(score <= MAX_EVAL && score >= -MAX_EVAL, "evaluation in the mate range");
    requireExactTakeBacks();
    return 0;
}
