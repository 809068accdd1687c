// SPDX-License-Identifier: GPL-3.0-or-later
// Every margin, reduction and time factor of the strong search in one table: its name,
// its value and the range a tuner may move it in. Margins are in centipawns, depths in
// plies, factors in hundredths. The values are constants here, so that the search
// compiles as with literals; the tuning build (VORN_TUNE) makes the table writable, each
// entry a UCI option, for tools/spsa.py.
#pragma once

#define VORN_STRONG_TUNABLES(X)                                                          \
    /* the transposition table's cut-off credits a quiet move: min(cap, scale * d^2) */  \
    X(ttCutBonusScale, 32, 8, 64)                                                         \
    X(ttCutBonusCap, 1600, 400, 4000)                                                     \
    /* reverse futility: up to this depth, eval - margin * depth >= beta */               \
    X(rfpDepth, 7, 3, 12)                                                                 \
    X(rfpMargin, 85, 40, 160)                                                             \
    /* razoring: up to this depth, eval + margin * d < alpha: quiescence decides */       \
    X(razorDepth, 3, 1, 5)                                                                \
    X(razorMargin, 250, 100, 500)                                                         \
    /* null move: from this depth, when the static eval is above beta - a * d + b */      \
    X(nmpDepth, 3, 2, 6)                                                                  \
    X(nmpEvalSlope, 20, 0, 60)                                                            \
    X(nmpEvalOffset, 160, 0, 400)                                                         \
    X(nmpBase, 3, 2, 5)                                                                   \
    X(nmpDepthDivisor, 4, 2, 8)                                                           \
    X(nmpEvalDivisor, 200, 80, 400)                                                       \
    X(nmpEvalMax, 3, 0, 5)                                                                \
    X(nmpVerifyDepth, 12, 6, 20)                                                          \
    /* ProbCut: from this depth, a capture that holds beta + margin at depth - r */       \
    X(probcutDepth, 5, 4, 8)                                                              \
    X(probcutMargin, 200, 100, 400)                                                       \
    X(probcutReduction, 4, 3, 5)                                                          \
    /* singular extensions: from this depth, a table move whose score beats every */    \
    /* other move's by margin * depth (hundredths of a cp per ply) is searched one */   \
    /* ply deeper, two when by this much more, at most so many times on a path */       \
    X(singularDepth, 7, 5, 10)                                                            \
    X(singularMargin, 200, 50, 400)                                                       \
    X(singularDouble, 20, 5, 60)                                                          \
    X(singularDoubleMax, 6, 0, 12)                                                        \
    /* one ply less at a deep PV or cut node without a table move */                     \
    X(noTtMoveDepth, 4, 2, 8)                                                             \
    /* late-move pruning: (base + d^2) / (2 - improving) quiets, up to this depth */      \
    X(lmpBase, 3, 1, 8)                                                                   \
    X(lmpDepth, 8, 4, 12)                                                                 \
    /* SEE pruning of captures: up to this depth, below -margin * depth */               \
    X(seeCaptureDepth, 6, 2, 10)                                                          \
    X(seeCaptureMargin, 110, 40, 200)                                                     \
    /* that margin widened (narrowed) by the capture's history over this divisor */   \
    X(capHistSeeDivisor, 64, 16, 256)                                                     \
    /* a capture's order: victim * 16 plus its capture history over this divisor */     \
    X(capHistOrderDivisor, 8, 2, 32)                                                      \
    /* futility of quiets: up to this reduced depth, eval + base + slope * d <= alpha */ \
    X(futilityDepth, 7, 3, 10)                                                            \
    X(futilityBase, 110, 40, 250)                                                         \
    X(futilitySlope, 110, 40, 250)                                                        \
    /* history pruning: up to this reduced depth, history below -margin * depth */       \
    X(historyPruneDepth, 3, 1, 6)                                                         \
    X(historyPruneMargin, 3000, 1000, 8000)                                               \
    /* late-move reductions: base + ln d * ln m / divisor (hundredths), from depth */    \
    X(lmrBase, 75, 0, 150)                                                                \
    X(lmrDivisor, 225, 150, 350)                                                          \
    X(lmrDepth, 3, 2, 5)                                                                  \
    X(lmrHistoryDivisor, 8000, 3000, 16000)                                               \
    X(lmrHistoryMax, 2, 1, 4)                                                             \
    /* the history bonus of a cut-off: min(cap, a * d^2 + b * d) */                      \
    X(historyBonusCap, 1800, 600, 4000)                                                   \
    X(historyBonusSquare, 24, 8, 64)                                                      \
    X(historyBonusLinear, 64, 0, 160)                                                     \
    /* a quiet move of a man out of (into) an attack by a lesser man: its value times */ \
    /* this, in history units, up (down) */                                              \
    X(threatScale, 16, 0, 40)                                                             \
    /* the static score's correction: pawn and material entries' weights, and the */  \
    /* largest step of an entry after a search */                                      \
    X(corrPawnWeight, 48, 0, 128)                                                         \
    X(corrMaterialWeight, 32, 0, 128)                                                     \
    X(corrBonusMax, 256, 64, 512)                                                         \
    /* quiescence: a capture whose victim cannot lift the stand pat within this */       \
    X(qsDeltaMargin, 200, 50, 400)                                                        \
    /* quiescence's own bound: no captures past this many of its plies (the stand */   \
    /* pat; evasions still in check) */                                                  \
    X(qsMaxDepth, 16, 8, 32)                                                              \
    /* aspiration windows: from this depth, +-delta, widened by delta / 2 + step */      \
    X(aspirationDepth, 4, 2, 8)                                                           \
    X(aspirationDelta, 18, 8, 40)                                                         \
    X(aspirationStep, 5, 0, 20)                                                           \
    X(aspirationFull, 900, 300, 2000)                                                     \
    /* time, in hundredths of the soft limit: a best move stable 4 or 2 iterations, */   \
    /* a changed one, a score fallen by more than the drop, a single reply, and the */   \
    /* share of the soft limit after which no iteration starts */                        \
    X(timeStable4, 55, 30, 90)                                                            \
    X(timeStable2, 80, 50, 100)                                                           \
    X(timeChanged, 150, 100, 250)                                                         \
    X(timeScoreDrop, 25, 10, 80)                                                          \
    X(timeScoreFell, 140, 100, 250)                                                       \
    X(timeSingleReply, 10, 5, 50)                                                         \
    X(timeIterationShare, 85, 50, 100)                                                    \
    /* the best move's share of the nodes s: factor a - b * s within [low, high]; */     \
    /* low = high = 100 holds it at 1 until games show the signal wins */               \
    X(timeNodesDepth, 6, 4, 10)                                                           \
    X(timeNodesA, 170, 120, 250)                                                          \
    X(timeNodesB, 110, 50, 200)                                                           \
    X(timeNodesLow, 100, 30, 100)                                                           \
    X(timeNodesHigh, 100, 100, 250)                                                       \
    /* the clock: moves planned for (first up to a move, then one fewer every so */      \
    /* many, at least the last), the soft limit's share of the increment, the hard */    \
    /* limit as a multiple of it, and the ceilings */                                     \
    X(horizonMoves, 26, 14, 40)                                                           \
    X(horizonFrom, 8, 0, 30)                                                              \
    X(horizonEvery, 4, 1, 10)                                                             \
    X(horizonLeast, 26, 8, 30)                                                            \
    X(softIncrement, 75, 30, 100)                                                         \
    X(hardFactor, 400, 200, 700)                                                          \
    X(ceilingShare, 40, 20, 60)                                                           \
    X(ceilingIncrement, 50, 0, 100)                                                       \
    X(ceilingDivisor, 3, 2, 6)                                                            \
    X(lastMoveShare, 70, 40, 90)                                                          \
    /* the moves whose overhead the clock keeps back, at most */                         \
    X(overheadMoves, 10, 1, 20)

namespace strong {

struct Tunables {
#define VORN_TUNABLE_FIELD(name, value, low, high) int name = value;
    VORN_STRONG_TUNABLES(VORN_TUNABLE_FIELD)
#undef VORN_TUNABLE_FIELD
};
#ifdef VORN_TUNE
// Written only between searches (a "setoption" stops a running one first); the helper
// threads see it through the lock that starts them.
inline Tunables tune{};
#else
inline constexpr Tunables tune{};
#endif

struct TunableRange {
    const char* name;
    int value, low, high;
    int Tunables::*field;
};
inline constexpr TunableRange tunableRanges[] = {
#define VORN_TUNABLE_RANGE(name, value, low, high) {#name, value, low, high, &Tunables::name},
    VORN_STRONG_TUNABLES(VORN_TUNABLE_RANGE)
#undef VORN_TUNABLE_RANGE
};

}  // namespace strong
