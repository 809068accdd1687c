// SPDX-License-Identifier: GPL-3.0-or-later
// The bench: fixed-depth searches of built-in positions. Its node total is the engine's
// signature; it changes only when the engine's behaviour does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "notation/notation.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

// Searches each listed position through calc to one depth and adds up main and quiescence nodes.
// So that the total repeats, the transposition table, mate killers, limits and best move are reset
// before each search, while calc resets its own counters, killers and history. Book, input polling
// and iteration reports are switched off first and stay off on return.
constexpr int BENCH_HASH_MB = 16;

constexpr const char* benchPositions[] = {
    START_FEN,
    "rnbqkbhr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
    "rnbqkb1r/pppppppp/5n2/8/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 2",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
    "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq - 0 2",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqk2r/pppp1ppp/5n2/2b1p3/4P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 4 4",
    "r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R w KQ - 1 6",
    "rnbq1rk1/ppp1bppp/4pn2/3p4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQ - 4 5",
    "r2qkb1r/ppp2ppp/2np1n2/4p3/2B1P1b1/2NP1N2/PPP2PPP/R1BQK2R w KQkq - 1 6",
    "r1bqk2r/ppp2ppp/2np1n2/2b1p3/4P3/2PP1N2/PP1NBPPP/R1BQK2R b KQkq - 0 6",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10",
    "r1b2rk1/pp1nqppp/2p1pn2/3p4/2PP4/2NBPN2/PPQ2PPP/R4RK1 w - - 2 10",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PB3PPP/2RQ1RK1 w - - 0 12",
    "r4rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
    "r1bq1rk1/4bppp/p1np1n2/1p2p3/4P3/1BP2N1P/PP1P1PP1/RNBQR1K1 w - - 1 10",
    "3r1rk1/pp3ppp/2n1bn2/q1pp4/8/P1PBPN2/2Q2PPP/R1B2RK1 w - - 0 13",
    "r3k2r/pbpnqppp/1p1ppn2/8/2PP4/P1Q1PN2/1P1NBPPP/R3K2R b KQkq - 0 10",
    "2r2rk1/1p1nbppp/p2pbn2/q3p3/4P3/1NN1BP2/PPPQB1PP/2KR3R w - - 4 14",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/5pk1/6p1/7p/7P/6P1/5PK1/8 w - - 0 1",
    "8/8/4k3/3n4/8/3NK3/8/8 w - - 0 1",
    "8/2k5/3p4/p2P1p2/P4P2/8/3K4/8 w - - 0 1",
    "r7/5pk1/6p1/8/8/6P1/5PK1/R7 w - - 0 1",
    "8/8/2k5/8/2N5/8/2PK4/8 w - - 0 1",
    "4k3/8/8/3b4/8/8/3N4/4K3 w - - 0 1",
    "8/4kp2/8/4P3/4K3/8/8/8 w - - 0 1",
    "2r3k1/5ppp/8/3N4/8/8/5PPP/2R3K1 b - - 0 1",
    "8/6pk/8/7P/5N2/8/6K1/8 w - - 0 1",
};

void searchFixedDepth(int depth) {
    clearHashTable();
    // calc resets the ordinary killers but not these; left over, one position's mating moves would
    // reorder the next search.
    for (MoveEntry& m : mateKiller) m = MoveEntry{0, 0};
    resetLimits();
    limits.depth = depth;
    limits.post = 0;
    // Needs the depth set first: the budget is then 128000000 ms, about 35 hours, so in ordinary
    // runs the clock cannot cut a search short and alter its count.
    alloctime = allotTime();
    limits.startTime = nowMs();
    limits.stopTime = limits.startTime + alloctime;
    // calc writes this only after a finished iteration; a depth below 1 runs none and would show
    // the previous position's move.
    bestMove = MoveEntry{0, 0};
    calc();
}

}  // namespace

int runBench(int depth) {
    fillCastleMask();
    fillSquareDistance();
    pollingEnabled = 0;
    // A book hit returns from calc before the node counters are reset, so the previous count would
    // be added again.
    searchOptions.OwnBook = 0;
    searchOptions.uciMode = 0;
    // One table, cleared before each position: the same as a fresh one.
    releaseHashTable();
    // 16 * 1000000 / 24 gives 666666 entries. That number decides which keys share a slot, so
    // another size can change the total.
    allocateHashTable(BENCH_HASH_MB);

    int64_t total = 0;
    const double start = nowMs();
    int index = 0;
    for (const char* fen : benchPositions) {
        ++index;
        if (!parseFen(fen)) {
            std::fprintf(stderr, "bench position %d refused\n", index);
            return 1;
        }
        searchFixedDepth(depth);
        // A node that drops into quiescence counts once in each.
        const int64_t n = nodes + qnodes;
        total += n;
        std::printf("position %2d: nodes %10lld  bestmove %s\n", index, static_cast<long long>(n),
                    moveToText(bestMove.move));
    }
    const double elapsed = nowMs() - start;
    std::printf("\nTotal time (ms): %.0f\n", elapsed);
    std::printf("Nodes searched: %lld\n", static_cast<long long>(total));
    std::printf("Nodes/second: %.0f\n", elapsed > 0 ? static_cast<double>(total) * 1000.0 / elapsed : 0.0);
    releaseHashTable();
    return 0;
}
