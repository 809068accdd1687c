// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's search: iterative deepening with aspiration windows over a
// principal variation search; mate-distance, reverse futility, razoring, null move
// (verified where zugzwang is likely), ProbCut, futility, late-move, history and SEE
// pruning; late move reductions from a table; check and singular extensions, with
// multi-cut; a static score corrected by pawn and material histories; a quiescence
// search of captures and promotions pruned by SEE, with evasions when in check. Moves
// come in stages (picker.h): the table move before any generation, good captures (by
// victim and capture history), killers, the counter move, quiet moves by butterfly and
// continuation histories and by threats, bad captures last. Hidden options switch the
// features that games have not shown to win off (strong.h). Threads search the same root
// each on a worker of its own (its position, stack, histories and counts), sharing only
// the table. Every margin, reduction and time factor is named in tunables.h.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#if VORN_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "board/board_state.h"
#include "nnue/nnue.h"
#include "notation/notation.h"
#include "strong/correction.h"
#include "strong/picker.h"
#include "strong/strong.h"
#include "strong/tunables.h"
#include "strongeval/strongeval.h"

namespace strong {

Options options;
SearchState state;

namespace {

constexpr int HISTORY_MAX = 16384;
// Base reduction in plies, indexed by depth and by the number of the move; both indexes are capped
// at 63 by the callers.
int8_t lmrTable[64][64];

// A small cache of static evaluations by key.
struct EvalSlot {
    uint64_t key;
    int score;
};
constexpr size_t EVAL_CACHE_SIZE = 1 << 16;

// ---------------------------------------------------------------------------------
// Per-ply state
// ---------------------------------------------------------------------------------

struct Frame {
    // The score before any correction from the transposition table; -INFINITE_SCORE when in check.
    int staticEval;
    Move move;      // the move made from this ply
    int piece;      // the man that made it
    bool inCheck;
    bool nullMove;  // the move made from this ply was a null move
    bool noNull;    // a verification search: no null move at this ply
    Move killers[2];
    Move excluded;
};

// The root's moves, sorted best first after each iteration.
struct RootMove {
    Move move;
    int score;
    int previousScore;
    int64_t nodes;  // searched below it in the current iteration
    PvLine pv;
};

Limits currentLimits;
Reporter reporter;
constexpr int64_t POLL_NODES = 1024;

bool lmrReady = false;
void fillLmr() {
    for (int d = 0; d < 64; ++d)
        for (int m = 0; m < 64; ++m)
            lmrTable[d][m] = static_cast<int8_t>(d == 0 || m == 0 ? 0
                                                             : tune.lmrBase / 100.0 + std::log(static_cast<double>(d)) *
                                                                                         std::log(static_cast<double>(m)) /
                                                                                         (tune.lmrDivisor / 100.0));
    lmrReady = true;
}


// The last term pulls the value back in proportion to its size, so it approaches HISTORY_MAX but
// cannot pass it and still fits 16 bits. For example, 8192 with a bonus of 1600 becomes 8192 +
// 1600 - 800 = 8992, while 16384 gains nothing more.
void updateHistory(int16_t& h, int bonus) {
    bonus = std::clamp(bonus, -HISTORY_MAX, HISTORY_MAX);
    h = static_cast<int16_t>(h + bonus - h * std::abs(bonus) / HISTORY_MAX);
}


uint32_t randomState = 0x9E3779B9u;
uint32_t nextRandom() {
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return randomState;
}

struct Worker;
std::vector<std::unique_ptr<Worker>> workers;  // [0] searches on the calling thread
// Every worker's nodes, for the limits and the reports.
int64_t totalNodes();

// ---------------------------------------------------------------------------------
// A search thread's worker: everything a search changes
// ---------------------------------------------------------------------------------

struct Worker : BoardState {
    int id = 0;  // 0: the thread that reads the input and keeps the time
    int16_t butterfly[2][NUM_SQUARES][NUM_SQUARES];
    int16_t continuation[14][NUM_SQUARES][14][NUM_SQUARES];  // [previous man][its square][man][square]
    Move counterMove[14][NUM_SQUARES];
    CorrectionTable pawnCorrection, materialCorrection;
    // [man][target square][kind taken: (piece + 1) / 2, 7 for none]: captures and
    // promotions that cut off.
    int16_t captureHistory[14][NUM_SQUARES][8];
    EvalSlot evalCache[EVAL_CACHE_SIZE];
    strongeval::EvalCache* evalCaches = strongeval::newCache();
    nnue::Stack accumulators;  // the network's first layer, one pair per ply
#ifndef NDEBUG
    nnue::Stack freshSums;  // the check of networkScore()
#endif

    Frame frames[MAX_PLY + 8];  // frames[ply + 2]
    Move pvTable[MAX_PLY + 2][MAX_PLY + 2];
    int pvLength[MAX_PLY + 2];
    RootMove rootMoves[MAX_MOVES_PER_POSITION];
    int rootCount = 0;
    int pvIndex = 0;  // the MultiPV line being searched
    int rootRecord = 0;  // undoCount at the root

    std::atomic<int64_t> nodes{0};  // written by this worker only, read by all
    int64_t nextPoll = 0;
    int seldepth = 0;
    int rootDepth = 0;
    // Double singular extensions on the path to each ply: a cap keeps a chain of them
    // from deepening a line without end.
    int doubleExtensions[MAX_PLY + 2] = {};
    SearchResult result;  // the last full iteration's

    Worker() { clear(); }
    ~Worker() { strongeval::deleteCache(evalCaches); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void clear() {
        std::memset(butterfly, 0, sizeof butterfly);
        std::memset(continuation, 0, sizeof continuation);
        std::memset(counterMove, 0, sizeof counterMove);
        pawnCorrection.clear();
        materialCorrection.clear();
        std::memset(captureHistory, 0, sizeof captureHistory);
        std::memset(static_cast<void*>(frames), 0, sizeof frames);
        std::memset(static_cast<void*>(evalCache), 0, sizeof evalCache);
        strongeval::clearCache(*evalCaches);
    }

    Frame* frameAt(int ply) { return &frames[ply + 2]; }
    void countNode() { nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    int64_t nodeCount() const { return nodes.load(std::memory_order_relaxed); }

    int evaluatePosition(int ply) {
        // Scores of another evaluation (or network) never answer for this one.
        const uint64_t key = pos.hashkey ^ (options.nnue ? 0x9E3779B97F4A7C15ULL * (options.networkId + 1) : 0);
        EvalSlot& s = evalCache[key & (EVAL_CACHE_SIZE - 1)];
        if (s.key == key) return s.score;
        const int v = options.nnue ? std::clamp(networkScore(ply), -strongeval::MAX_EVAL, strongeval::MAX_EVAL)
                                   : strongeval::evaluate(pos, *evalCaches);
        s.key = key;
        s.score = v;
        return v;
    }

    // The static score moved by what searches found in positions alike; off the mate
    // scores, so that no bound taken from it reads as a mate.
    int correctedEval(int raw) {
        if (!options.correctionHistory) return raw;
        const int c = pawnCorrection.at(pos.side, pos.pawnKey) * tune.corrPawnWeight +
                      materialCorrection.at(pos.side, materialKey(pos)) * tune.corrMaterialWeight;
        return std::clamp(raw + c / CORRECTION_SCALE, -strongeval::MAX_EVAL, strongeval::MAX_EVAL);
    }

    void updateCorrection(int diff, int depth) {
        CorrectionTable::update(pawnCorrection.at(pos.side, pos.pawnKey), diff, depth, tune.corrBonusMax);
        CorrectionTable::update(materialCorrection.at(pos.side, materialKey(pos)), diff, depth, tune.corrBonusMax);
    }

    int networkScore(int ply) {
        const int v = nnue::evaluate(pos, accumulators, ply);
#ifndef NDEBUG
        // A debug build may hold the sums kept move by move against sums made afresh:
        // a move made in the search without its push then shows at once, not as a
        // weaker game.
        if (!options.checkNetworkSums) return v;
        nnue::reset(pos, freshSums, 0);
        if (nnue::evaluate(pos, freshSums, 0) != v) {
            std::fprintf(stderr, "vorn: the network's sums are out of step at ply %d\n", ply);
            std::abort();
        }
#endif
        return v;
    }

    // ---------------------------------------------------------------------------------
    // Null move: the board has no such move, so it is made here on the same records
    // ---------------------------------------------------------------------------------

    void makeNullMove() {
        UndoRecord& r = undoList[undoCount];
        r.move = 0;
        r.en_pas = pos.en_pas;
        r.hashkey = pos.hashkey;
        r.pawnKey = pos.pawnKey;
        r.occupied = pos.occupied;
        r.fifty = pos.fifty;
        r.castleFlags = pos.castleFlags;
        r.captured = Cell{EMPTY, EMPTY};
        r.capturedSlot = 0;
        ++undoCount;
        pos.hashkey ^= sideKey[pos.side] ^ epKey[pos.en_pas];
        pos.en_pas = 0;
        pos.side ^= 1;
        pos.hashkey ^= sideKey[pos.side] ^ epKey[0];
        // No repetition reaches back across a null move.
        pos.fifty = 0;
        pos.firstMove[pos.ply + 1] = pos.firstMove[pos.ply];
        ++pos.ply;
    }

    void takeBackNullMove() {
        --pos.ply;
        --undoCount;
        const UndoRecord& r = undoList[undoCount];
        pos.side ^= 1;
        pos.en_pas = r.en_pas;
        pos.hashkey = r.hashkey;
        pos.fifty = r.fifty;
    }

    // ---------------------------------------------------------------------------------
    // Helpers
    // ---------------------------------------------------------------------------------

    bool nonPawnMaterial(int side) {
        const int base = side ? 0 : 1;  // white codes are odd
        return (pos.pieceSet[wN + base] | pos.pieceSet[wB + base] | pos.pieceSet[wR + base] | pos.pieceSet[wQ + base]) != 0;
    }
    // Few men beside pawns: where a null move may hide a zugzwang.
    bool fewPieces(int side) {
        const int base = side ? 0 : 1;
        const int n = std::popcount(pos.pieceSet[wN + base] | pos.pieceSet[wB + base] | pos.pieceSet[wR + base] |
                                    pos.pieceSet[wQ + base]);
        return n <= 1;
    }


    int quietScore(Move m, int ply) {
        const int from = moveFrom(m), to = moveTo(m);
        const int piece = pos.board[from].piece;
        int s = butterfly[pos.side][from][to];
        const Frame* p1 = frameAt(ply - 1);
        const Frame* p2 = frameAt(ply - 2);
        if (p1->move) s += continuation[p1->piece][moveTo(p1->move)][piece][to];
        if (p2->move) s += continuation[p2->piece][moveTo(p2->move)][piece][to];
        return s;
    }

    void updateQuietStats(Move m, int ply, int bonus) {
        const int from = moveFrom(m), to = moveTo(m);
        const int piece = pos.board[from].piece;
        updateHistory(butterfly[pos.side][from][to], bonus);
        const Frame* p1 = frameAt(ply - 1);
        const Frame* p2 = frameAt(ply - 2);
        if (p1->move) updateHistory(continuation[p1->piece][moveTo(p1->move)][piece][to], bonus);
        if (p2->move) updateHistory(continuation[p2->piece][moveTo(p2->move)][piece][to], bonus);
    }

    int16_t& captureStat(Move m) {
        const int victim = (m & MF_EP) ? wP : pos.board[moveTo(m)].piece;
        return captureHistory[pos.board[moveFrom(m)].piece][moveTo(m)][(victim + 1) / 2];
    }
    int captureScore(Move m) { return captureStat(m); }

    // The counter move to the move that led here, or 0.
    Move counterTo(int ply) {
        const Frame* prev = frameAt(ply - 1);
        return prev->move ? counterMove[prev->piece][moveTo(prev->move)] : 0;
    }

    void checkNodeLimit() {
        nextPoll = nodeCount() + POLL_NODES;
        if (currentLimits.nodes >= 0 && totalNodes() >= currentLimits.nodes) state.stop = true;
    }

    // The first thread's: the limits of all threads and the input.
    void checkLimits() {
        checkNodeLimit();
        if (!state.pondering && !currentLimits.infinite && state.budget.hard >= 0 && elapsed() >= state.budget.hard)
            state.stop = true;
        if (reporter.poll && reporter.poll()) state.stop = true;
    }

    // Any stop besides a search finished in full, at every depth: the answer is then the
    // best root move searched in full so far, or the first legal one. A helper looks at
    // the node limit itself, for the first thread may not be running.
    bool mustStop() {
        if (nodeCount() >= nextPoll) {
            if (id == 0)
                checkLimits();
            else
                checkNodeLimit();
        }
        return state.stop;
    }

    // ---------------------------------------------------------------------------------
    // Quiescence
    // ---------------------------------------------------------------------------------

    int quiesce(int alpha, int beta, int ply, int qdepth = 0) {
        countNode();
        if (ply > seldepth) seldepth = ply;
        pvLength[ply] = ply;
        if (mustStop()) return 0;
        if (ply > 0 && (pos.fifty >= 100 || drawByRepetition() || deadMaterial())) return 0;
        const bool check = inCheck(pos.side) != 0;
        if (ply >= MAX_PLY || pos.firstMove[pos.ply] + PICKER_ROOM >= MOVE_STACK_SIZE)
            return check ? 0 : evaluatePosition(ply);

        const bool pvNode = beta - alpha > 1;
        TTEntry hit;
        const TTEntry* tte = ttProbe(pos.hashkey, hit) ? &hit : nullptr;
        Move ttMove = 0;
        int ttEval = 0;
        if (tte) {
            ttMove = tte->move;
            ttEval = tte->eval;
            const int s = scoreFromTT(tte->score, ply);
            const int bound = tte->ageBound & 3;
            if (!pvNode && ((bound == BOUND_LOWER && s >= beta) || (bound == BOUND_UPPER && s <= alpha) ||
                            bound == BOUND_EXACT))
                return s;
        }

        int best = -INFINITE_SCORE;
        int standPat = -INFINITE_SCORE;
        int rawEval = 0;
        if (!check) {
            rawEval = tte ? ttEval : evaluatePosition(ply);
            standPat = correctedEval(rawEval);
            if (standPat >= beta) return standPat;
            // A bound of its own besides the stop: no capture line runs on without end.
            if (qdepth >= tune.qsMaxDepth) return standPat;
            if (standPat > alpha) alpha = standPat;
            best = standPat;
        }
        frameAt(ply)->inCheck = check;
        // In check every evasion, else the captures only.
        const auto byHistory = [this, ply](Move m) { return quietScore(m, ply); };
        const auto byCaptureHistory = [this](Move m) { return captureScore(m); };
        const Frame* f = frameAt(ply);
        MovePicker picker = check ? MovePicker(*this, ttMove, f->killers[0], f->killers[1], counterTo(ply), byHistory,
                                               byCaptureHistory)
                                  : MovePicker(*this, ttMove, byHistory, byCaptureHistory);

        const int alpha0 = alpha;
        Move bestMove = 0;
        int legal = 0;
        for (Move m; (m = picker.next()) != 0;) {
            if (!check) {
                // Under-promotions add nothing a queen would not; losing captures are dropped.
                if ((m & MF_PROMOTE) && !(m & MF_PROMO_Q)) continue;
                if (picker.losingCapture()) break;
                const int victim = (m & MF_EP) ? wP : pos.board[moveTo(m)].piece;
                if (!(m & MF_PROMOTE) && standPat + seeValue(victim) + tune.qsDeltaMargin <= alpha) continue;
            }
            frameAt(ply)->move = m;
            frameAt(ply)->piece = pos.board[moveFrom(m)].piece;
            if (options.nnue) nnue::push(pos, accumulators, ply, m);
            if (check ? makeMove(m) : makeMoveOutOfCheck(m)) {
                takeBack();
                continue;
            }
            ++legal;
            const int score = -quiesce(-beta, -alpha, ply + 1, qdepth + 1);
            takeBack();
            if (state.stop) return 0;
            if (score > best) {
                best = score;
                if (score > alpha) {
                    bestMove = m;
                    alpha = score;
                    pvTable[ply][ply] = m;
                    for (int k = ply + 1; k < pvLength[ply + 1]; ++k) pvTable[ply][k] = pvTable[ply + 1][k];
                    pvLength[ply] = pvLength[ply + 1];
                    if (score >= beta) break;
                }
            }
        }
        if (check && legal == 0) return -MATE_SCORE + ply;
        const int bound = best >= beta ? BOUND_LOWER : best > alpha0 ? BOUND_EXACT : BOUND_UPPER;
        ttStore(pos.hashkey, 0, best, rawEval, bound, bestMove, ply);
        return best;
    }

    // ---------------------------------------------------------------------------------
    // The main search
    // ---------------------------------------------------------------------------------

    // The main search, in numbered steps; the margins are in tunables.h.
    int search(int alpha, int beta, int depth, int ply, bool cutNode) {
        // 1. The horizon, the count and the stop.
        const bool pvNode = beta - alpha > 1;
        const bool root = ply == 0;
        if (depth <= 0) return quiesce(alpha, beta, ply);
        countNode();
        if (ply > seldepth) seldepth = ply;
        pvLength[ply] = ply;
        if (mustStop()) return 0;

        // 2. Draws, and mate-distance pruning.
        Frame* f = frameAt(ply);
        if (!root) {
            if (pos.fifty >= 100 || drawByRepetition() || deadMaterial()) return 0;
            // Mate-distance pruning: no line from here beats a mate already found nearer.
            alpha = std::max(alpha, -MATE_SCORE + ply);
            beta = std::min(beta, MATE_SCORE - ply - 1);
            if (alpha >= beta) return alpha;
        }
        const bool check = inCheck(pos.side) != 0;
        if (ply >= MAX_PLY || pos.firstMove[pos.ply] + PICKER_ROOM >= MOVE_STACK_SIZE)
            return check ? 0 : evaluatePosition(ply);

        // 3. The table: its move for the order, its bound for a cut-off off the PV.
        const Move excluded = f->excluded;
        TTEntry hit;
        const TTEntry* tte = !excluded && ttProbe(pos.hashkey, hit) ? &hit : nullptr;
        Move ttMove = root ? rootMoves[pvIndex].move : 0;
        int ttScore = 0, ttBound = BOUND_NONE, ttDepth = -1;
        if (tte) {
            if (!root) ttMove = tte->move;
            ttScore = scoreFromTT(tte->score, ply);
            ttBound = tte->ageBound & 3;
            ttDepth = tte->depth - 1;
            if (!pvNode && ttDepth >= depth &&
                ((ttBound == BOUND_LOWER && ttScore >= beta) || (ttBound == BOUND_UPPER && ttScore <= alpha) ||
                 ttBound == BOUND_EXACT)) {
                // A quiet move that keeps cutting earns its ordering credit.
                if (ttMove && isQuiet(ttMove) && ttScore >= beta) updateQuietStats(ttMove, ply, std::min(tune.ttCutBonusCap, tune.ttCutBonusScale * depth * depth));
                return ttScore;
            }
        }

        // 4. The static evaluation, and whether it improves on two plies before.
        f->inCheck = check;
        int eval;
        int rawEval = 0;  // what the table keeps: the correction moves on
        if (check) {
            eval = f->staticEval = -INFINITE_SCORE;
        } else {
            rawEval = tte ? tte->eval : evaluatePosition(ply);
            eval = f->staticEval = correctedEval(rawEval);
            // The table's bound is a better guess than the static score where it applies.
            if (tte && ((ttBound == BOUND_LOWER && ttScore > eval) || (ttBound == BOUND_UPPER && ttScore < eval)) &&
                !isMateScore(ttScore))
                eval = ttScore;
        }
        const Frame* two = frameAt(ply - 2);
        const bool improving = !check && ply >= 2 && !two->inCheck && f->staticEval > two->staticEval;

        frameAt(ply + 1)->killers[0] = frameAt(ply + 1)->killers[1] = 0;
        frameAt(ply + 1)->excluded = 0;
        doubleExtensions[ply + 1] = doubleExtensions[ply];

        if (!pvNode && !check && !excluded) {
            // 5. Reverse futility: far above beta, a quiet reply will not bring it back.
            if (depth <= tune.rfpDepth && eval - tune.rfpMargin * (depth - improving) >= beta && !isMateScore(beta))
                return eval;

            // Razoring: far below alpha near the horizon, only a capture may lift the
            // score; when the quiescence search finds none that does, the node fails low.
            if (options.razoring && depth <= tune.razorDepth && eval + tune.razorMargin * depth < alpha &&
                !isMateScore(alpha)) {
                const int v = quiesce(alpha, beta, ply);
                if (state.stop) return 0;
                if (v <= alpha) return v;
            }

            // 6. Null move, verified by a search of the same depth where a zugzwang is likely.
            if (depth >= tune.nmpDepth && eval >= beta && !frameAt(ply - 1)->nullMove && !f->noNull &&
                nonPawnMaterial(pos.side) && f->staticEval >= beta - tune.nmpEvalSlope * depth + tune.nmpEvalOffset &&
                !isMateScore(beta)) {
                const int r = tune.nmpBase + depth / tune.nmpDepthDivisor +
                              std::min(tune.nmpEvalMax, (eval - beta) / tune.nmpEvalDivisor);
                f->move = 0;
                f->piece = 0;
                f->nullMove = true;
                if (options.nnue) nnue::pushNull(accumulators, ply);
                makeNullMove();
                const int score = -search(-beta, -beta + 1, depth - r, ply + 1, !cutNode);
                takeBackNullMove();
                f->nullMove = false;
                if (state.stop) return 0;
                if (score >= beta) {
                    const int s = isMateScore(score) ? beta : score;
                    if (depth < tune.nmpVerifyDepth && !fewPieces(pos.side)) return s;
                    f->noNull = true;
                    const int v = search(beta - 1, beta, depth - r, ply, false);
                    f->noNull = false;
                    if (v >= beta) return s;
                }
            }

            // ProbCut: a capture that holds a margin above beta in a shallower search
            // would almost surely hold beta in the full one. Its exchange alone must
            // bridge the gap from the static score, and a quiescence search weeds out
            // most of the rest before the shallower search is paid for. Not where the
            // table already knows the score short of that margin at almost this depth.
            const int probBeta = beta + tune.probcutMargin;
            if (options.probCut && depth >= tune.probcutDepth && !isMateScore(beta) && !isMateScore(probBeta) &&
                !(tte && ttDepth >= depth - 3 && ttScore < probBeta)) {
                const int probDepth = depth - tune.probcutReduction;
                MovePicker captures(*this, ttMove, [this, ply](Move m) { return quietScore(m, ply); },
                                    [this](Move m) { return captureScore(m); });
                for (Move m; (m = captures.next()) != 0;) {
                    if ((m & MF_PROMOTE) && !(m & MF_PROMO_Q)) continue;
                    if (see(pos, m) < probBeta - f->staticEval) continue;
                    f->move = m;
                    f->piece = pos.board[moveFrom(m)].piece;
                    if (options.nnue) nnue::push(pos, accumulators, ply, m);
                    if (makeMoveOutOfCheck(m)) {
                        takeBack();
                        continue;
                    }
                    int score = -quiesce(-probBeta, -probBeta + 1, ply + 1);
                    if (score >= probBeta) score = -search(-probBeta, -probBeta + 1, probDepth, ply + 1, !cutNode);
                    takeBack();
                    if (state.stop) return 0;
                    if (score >= probBeta) {
                        ttStore(pos.hashkey, probDepth + 1, score, rawEval, BOUND_LOWER, m, ply);
                        return score;
                    }
                }
            }
        }
        f->nullMove = false;

        // Singular extension: when no other move comes near the table move's score in
        // a shallower search without it, the node hangs on that move alone, which is
        // searched deeper. When the others hold beta all the same, several moves would
        // cut and the node does at once (multi-cut). The search without the move runs
        // on this ply's frame, whose state is put back after it.
        int singularExtension = 0;
        if (options.singular && !root && !excluded && depth >= tune.singularDepth && ttMove &&
            (ttBound == BOUND_LOWER || ttBound == BOUND_EXACT) && ttDepth >= depth - 3 && !isMateScore(ttScore)) {
            const int singularBeta = ttScore - tune.singularMargin * depth / 100;
            const int staticEval = f->staticEval;
            f->excluded = ttMove;
            const int score = search(singularBeta - 1, singularBeta, (depth - 1) / 2, ply, cutNode);
            f->excluded = 0;
            f->staticEval = staticEval;
            f->inCheck = check;
            f->nullMove = false;
            pvLength[ply] = ply;
            doubleExtensions[ply + 1] = doubleExtensions[ply];
            if (state.stop) return 0;
            if (score < singularBeta) {
                // Within the check extension's bound of the path.
                if (ply < 2 * rootDepth)
                    singularExtension = !pvNode && score < singularBeta - tune.singularDouble &&
                                                doubleExtensions[ply] < tune.singularDoubleMax
                                            ? 2
                                            : 1;
            } else if (singularBeta >= beta) {
                return singularBeta;
            }
        }

        // 7. No table move at a deep node: a shallower search is cheaper than a poor order.
        if (!root && !ttMove && depth >= tune.noTtMoveDepth && (pvNode || cutNode)) --depth;

        // 8. The moves, best-ordered first, generated only as far as they are tried.
        MovePicker picker(*this, ttMove, f->killers[0], f->killers[1], counterTo(ply),
                          [this, ply](Move m) { return quietScore(m, ply); },
                          [this](Move m) { return captureScore(m); });

        const int alpha0 = alpha;
        int best = -INFINITE_SCORE;
        Move bestMove = 0;
        int legal = 0;
        Move quietsTried[64];
        int quietCount = 0;
        Move capturesTried[32];
        int captureCount = 0;
        bool skipQuiets = false;
        const Frame* prev = frameAt(ply - 1);

        for (Move m; (m = picker.next(skipQuiets)) != 0;) {
            if (m == excluded) continue;
            if (root) {
                // Only the root moves of the lines not yet chosen (and of searchmoves).
                bool listed = false;
                for (int k = pvIndex; k < rootCount && !listed; ++k) listed = rootMoves[k].move == m;
                if (!listed) continue;
            }
            const bool quiet = isQuiet(m);
            const int orderScore = picker.score();
            if (quiet && skipQuiets) continue;
            // A quiet move's history alone, without what the order adds for threats: the
            // pruning and the reductions read it. Killers and the counter move count 0.
            const int quietHistory = picker.history();
            const int piece = pos.board[moveFrom(m)].piece;

            // 9. Pruning before the move is made, for a move that is not the first.
            if (!root && best > -MATE_BOUND && legal > 0) {
                if (quiet) {
                    // Not on the PV: there a quiet move found late may be the only one that mates.
                    const int lmpLimit = (tune.lmpBase + depth * depth) / (2 - improving);
                    if (!pvNode && depth <= tune.lmpDepth && legal >= lmpLimit) {
                        skipQuiets = true;
                        continue;
                    }
                } else if (depth <= tune.seeCaptureDepth && orderScore < SCORE_GOOD_CAPTURE) {
                    // A losing capture that has cut off often is given more rope.
                    const int margin = tune.seeCaptureMargin * depth +
                                       (options.captureHistory ? captureScore(m) / tune.capHistSeeDivisor : 0);
                    if (see(pos, m) < -margin) continue;
                }
            }

            f->move = m;
            f->piece = piece;
            const int64_t nodesBefore = nodeCount();
            if (options.nnue) nnue::push(pos, accumulators, ply, m);
            if (check ? makeMove(m) : makeMoveOutOfCheck(m)) {
                takeBack();
                continue;
            }
            ++legal;
            const bool givesCheck = inCheck(pos.side) != 0;

            // 10. Futility and history pruning of a quiet move that gives no check.
            if (!root && best > -MATE_BOUND && legal > 1 && quiet && !givesCheck && !check) {
                const int lmrDepth = std::max(0, depth - 1 - lmrTable[std::min(depth, 63)][std::min(legal, 63)]);
                // Futility: the static score is too far below alpha for a quiet move.
                if (lmrDepth <= tune.futilityDepth && eval + tune.futilityBase + tune.futilitySlope * lmrDepth <= alpha) {
                    takeBack();
                    continue;
                }
                // History: a quiet move that has failed often at low depth.
                if (lmrDepth <= tune.historyPruneDepth && quietHistory < -tune.historyPruneMargin * depth) {
                    takeBack();
                    continue;
                }
            }

            // 11. The check extension, late-move reductions and the principal variation search.
            if (quiet && quietCount < 64) quietsTried[quietCount++] = m;
            if (!quiet && captureCount < 32) capturesTried[captureCount++] = m;
            const int extension =
                m == ttMove && singularExtension > 0 ? singularExtension : givesCheck && ply < 2 * rootDepth ? 1 : 0;
            doubleExtensions[ply + 1] = doubleExtensions[ply] + (extension > 1);
            const int newDepth = depth - 1 + extension;
            int score;
            if (depth >= tune.lmrDepth && legal > 1 + (root ? 1 : 0) && (quiet || orderScore < SCORE_GOOD_CAPTURE)) {
                int r = lmrTable[std::min(depth, 63)][std::min(legal, 63)];
                if (cutNode) ++r;
                if (!improving) ++r;
                if (orderScore >= SCORE_COUNTER) --r;  // killers and the counter move
                if (quiet && orderScore < SCORE_COUNTER) r -= std::clamp(quietHistory / tune.lmrHistoryDivisor, -tune.lmrHistoryMax, tune.lmrHistoryMax);
                if (givesCheck) --r;
                r = std::clamp(r, 0, newDepth - 1);
                score = -search(-alpha - 1, -alpha, newDepth - r, ply + 1, true);
                if (score > alpha && r > 0) score = -search(-alpha - 1, -alpha, newDepth, ply + 1, !cutNode);
            } else if (!pvNode || legal > 1) {
                score = -search(-alpha - 1, -alpha, newDepth, ply + 1, !cutNode);
            } else {
                score = alpha + 1;  // the first move of a PV node goes straight to the full window
            }
            if (pvNode && (legal == 1 || (score > alpha && score < beta)))
                score = -search(-beta, -alpha, newDepth, ply + 1, false);
            takeBack();
            if (state.stop) return 0;

            // 12. The root's lines, and the best move so far.
            if (root) {
                for (int k = pvIndex; k < rootCount; ++k) {
                    RootMove& rm = rootMoves[k];
                    if (rm.move != m) continue;
                    rm.nodes += nodeCount() - nodesBefore;
                    if (legal == 1 || score > alpha) {
                        rm.score = score;
                        rm.pv.score = score;
                        rm.pv.bound = score >= beta ? BOUND_LOWER : score <= alpha ? BOUND_UPPER : BOUND_EXACT;
                        rm.pv.moves[0] = m;
                        int n = 1;
                        for (int j = 1; j < pvLength[1] && n < MAX_PLY; ++j) rm.pv.moves[n++] = pvTable[1][j];
                        rm.pv.length = n;
                    } else {
                        rm.score = -INFINITE_SCORE;
                    }
                    break;
                }
            }

            if (score > best) {
                best = score;
                if (score > alpha) {
                    bestMove = m;
                    pvTable[ply][ply] = m;
                    for (int k = ply + 1; k < pvLength[ply + 1]; ++k) pvTable[ply][k] = pvTable[ply + 1][k];
                    pvLength[ply] = pvLength[ply + 1] > ply + 1 ? pvLength[ply + 1] : ply + 1;
                    if (score >= beta) break;
                    alpha = score;
                }
            }
        }

        // 13. Mate or stalemate; the histories of a cut-off; the table.
        if (legal == 0) return excluded ? alpha : check ? -MATE_SCORE + ply : 0;

        if (best >= beta && bestMove) {
            const int bonus =
                std::min(tune.historyBonusCap, tune.historyBonusSquare * depth * depth + tune.historyBonusLinear * depth);
            if (isQuiet(bestMove)) {
                if (f->killers[0] != bestMove) {
                    f->killers[1] = f->killers[0];
                    f->killers[0] = bestMove;
                }
                if (prev->move) counterMove[prev->piece][moveTo(prev->move)] = bestMove;
                updateQuietStats(bestMove, ply, bonus);
                for (int k = 0; k < quietCount; ++k)
                    if (quietsTried[k] != bestMove) updateQuietStats(quietsTried[k], ply, -bonus);
            }
            // The capture that cut off gains, every capture tried before it loses.
            if (options.captureHistory) {
                if (!isQuiet(bestMove)) updateHistory(captureStat(bestMove), bonus);
                for (int k = 0; k < captureCount; ++k)
                    if (capturesTried[k] != bestMove) updateHistory(captureStat(capturesTried[k]), -bonus);
            }
        }

        if (!excluded) {
            const int bound = best >= beta ? BOUND_LOWER : best > alpha0 ? BOUND_EXACT : BOUND_UPPER;
            ttStore(pos.hashkey, depth, best, rawEval, bound, bestMove, ply);
            // A quiet result that the bound confirms against the static score: how far
            // the corrected score was still off here (so that an entry settles where the
            // correction is right, not at its bound). A capture's gain is the capture's,
            // not the eval's.
            if (options.correctionHistory && !check && (!bestMove || !(bestMove & MF_CAPTURE)) &&
                !isMateScore(best) &&
                (bound == BOUND_EXACT || (bound == BOUND_LOWER && best > f->staticEval) ||
                 (bound == BOUND_UPPER && best < f->staticEval)))
                updateCorrection(best - f->staticEval, depth);
        }
        return best;
    }

    // ---------------------------------------------------------------------------------
    // The root
    // ---------------------------------------------------------------------------------

    void collectRootMoves(const Limits& limits) {
        rootCount = 0;
        generateMoves();
        for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) {
            const Move m = pos.moveStack[i].move;
            const int illegal = makeMove(m);
            takeBack();
            if (illegal) continue;
            if (limits.searchMoveCount > 0) {
                bool wanted = false;
                for (int k = 0; k < limits.searchMoveCount; ++k) wanted = wanted || limits.searchMoves[k] == m;
                if (!wanted) continue;
            }
            RootMove& rm = rootMoves[rootCount++];
            rm.move = m;
            rm.score = rm.previousScore = -INFINITE_SCORE;
            rm.nodes = 0;
            rm.pv = PvLine{};
            rm.pv.moves[0] = m;
            rm.pv.length = 1;
        }
    }

    void sortRoot(int from) {
        std::stable_sort(rootMoves + from, rootMoves + rootCount,
                         [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
    }

    // Skill below 20: among the lines searched, a worse one is taken now and then, more
    // often the lower the level; the chance of each grows with how far it trails.
    int pickWeakerLine(int lines) {
        const int weakness = 20 - options.skill;
        const int margin = 25 + weakness * 30;  // cp a chosen line may trail the best one by
        const int top = rootMoves[0].score;
        int weights[MAX_MULTIPV];
        int total = 0;
        for (int i = 0; i < lines; ++i) {
            const int behind = top - rootMoves[i].score;
            weights[i] = behind > margin ? 0 : 1 + weakness * (1 + behind / 20);
            if (i == 0) weights[i] = 2 + 20 - weakness;
            total += weights[i];
        }
        int r = static_cast<int>(nextRandom() % static_cast<uint32_t>(std::max(1, total)));
        for (int i = 0; i < lines; ++i) {
            if (r < weights[i]) return i;
            r -= weights[i];
        }
        return 0;
    }

    // A draw for the search: the position repeats one of its own path (the root's
    // included), or one from before the root for the second time. A single repetition
    // of the game's past is no draw yet: the opponent need not play into it again.
    bool drawByRepetition() const {
        const Repetitions r = repetitions(pos, undoList, undoCount, rootRecord, 2);
        return r.count > r.beforePath || r.beforePath >= 2;
    }
    bool deadMaterial() const { return ::deadMaterial(pos); }

    // Takes over the global position and collects the root moves.
    void prepare(const Limits& limits);
    // Iterative deepening to the limits; the first thread also reports and keeps time.
    SearchResult iterate(const Limits& limits);
};

}  // namespace

double elapsed() { return io::now() - state.start; }

bool isRepetition() { return repetitions(0, 1).count > 0; }

int repetitionCount() { return repetitions().count; }

Move anyLegalMove() {
    generateMoves();
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) {
        const Move m = pos.moveStack[i].move;
        const int illegal = makeMove(m);
        takeBack();
        if (!illegal) return m;
    }
    return 0;
}

bool hasLegalMove() { return anyLegalMove() != 0; }

// ---------------------------------------------------------------------------------
// The threads
// ---------------------------------------------------------------------------------

namespace {

SearchResult Worker::iterate(const Limits& limits) {

    const bool main = id == 0;
    const bool weaker = main && options.skill < 20;
    int lines = main ? std::min(std::max(options.multiPv, weaker ? 4 : 1), std::min(rootCount, MAX_MULTIPV)) : 1;
    int maxDepth = limits.depth > 0 ? std::min(limits.depth, MAX_DEPTH) : MAX_DEPTH;
    if (weaker) maxDepth = std::min(maxDepth, 1 + options.skill / 2);

    Move lastBest = 0;
    int stableIterations = 0;
    int lastScore = 0;
    for (int depth = 1; depth <= maxDepth; ++depth) {
        // Half the helpers leave out every other depth, so that the threads spread over
        // two depths at a time.
        if (id % 2 == 1 && depth > 1 && depth % 2 == 1 && depth < maxDepth) continue;
        rootDepth = depth;
        if (main) state.rootDepth = depth;
        for (int k = 0; k < rootCount; ++k) {
            rootMoves[k].previousScore = rootMoves[k].score;
            rootMoves[k].nodes = 0;
        }
        bool finished = true;
        for (pvIndex = 0; pvIndex < lines; ++pvIndex) {
            seldepth = 0;
            const int prevScore = rootMoves[pvIndex].previousScore;
            int delta = tune.aspirationDelta;
            int alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
            if (depth >= tune.aspirationDepth && prevScore > -INFINITE_SCORE && !isMateScore(prevScore)) {
                alpha = std::max(prevScore - delta, -INFINITE_SCORE);
                beta = std::min(prevScore + delta, INFINITE_SCORE);
            }
            for (;;) {
                for (int k = pvIndex; k < rootCount; ++k) rootMoves[k].score = -INFINITE_SCORE;
                const int score = search(alpha, beta, depth, 0, false);
                sortRoot(pvIndex);
                if (state.stop) break;
                if (score <= alpha) {
                    if (main && reporter.line && elapsed() > 1000) reporter.line(depth, seldepth, pvIndex, rootMoves[pvIndex].pv);
                    beta = (alpha + beta) / 2;
                    alpha = std::max(score - delta, -INFINITE_SCORE);
                } else if (score >= beta) {
                    if (main && reporter.line && elapsed() > 1000) reporter.line(depth, seldepth, pvIndex, rootMoves[pvIndex].pv);
                    beta = std::min(score + delta, INFINITE_SCORE);
                } else {
                    break;
                }
                delta += delta / 2 + tune.aspirationStep;
                if (delta > tune.aspirationFull) alpha = -INFINITE_SCORE, beta = INFINITE_SCORE;
            }
            sortRoot(0);
            if (state.stop) {
                finished = false;
                break;
            }
        }
        sortRoot(0);
        if (!finished) {
            // A cut iteration still may have found a better first move.
            if (rootMoves[0].score > -INFINITE_SCORE) result.best = rootMoves[0].move;
            break;
        }
        if (main && reporter.line)
            for (int k = 0; k < lines; ++k) reporter.line(depth, seldepth, k, rootMoves[k].pv);
        result.best = rootMoves[0].move;
        result.score = rootMoves[0].score;
        result.depth = depth;
        result.ponder = rootMoves[0].pv.length > 1 ? rootMoves[0].pv.moves[1] : 0;

        if (limits.mate > 0 && result.score >= MATE_SCORE - 2 * limits.mate) break;
        // Timing: less time for a stable best move, more when it changes or the score falls.
        if (main && state.budget.soft >= 0 && !state.pondering && !limits.infinite) {
            stableIterations = result.best == lastBest ? stableIterations + 1 : 0;
            double factor = stableIterations >= 4                ? tune.timeStable4 / 100.0
                             : stableIterations >= 2                ? tune.timeStable2 / 100.0
                             : stableIterations == 0 && depth > 4 ? tune.timeChanged / 100.0
                                                                    : 1.0;
            if (depth > 4 && result.score < lastScore - tune.timeScoreDrop) factor *= tune.timeScoreFell / 100.0;
            // A best move that took most of the iteration's nodes is clear; one that
            // took few had rivals that came close.
            if (depth >= tune.timeNodesDepth) {
                int64_t all = 0;
                for (int k = 0; k < rootCount; ++k) all += rootMoves[k].nodes;
                const double share = all > 0 ? static_cast<double>(rootMoves[0].nodes) / static_cast<double>(all) : 0.5;
                factor *= std::clamp(tune.timeNodesA / 100.0 - tune.timeNodesB / 100.0 * share, tune.timeNodesLow / 100.0,
                                     tune.timeNodesHigh / 100.0);
            }
            if (rootCount == 1) factor = tune.timeSingleReply / 100.0;
            if (elapsed() > state.budget.soft * factor * (tune.timeIterationShare / 100.0)) break;
        }
        lastBest = result.best;
        lastScore = result.score;
        if (state.stop) break;
    }
    if (weaker && result.depth > 0) {
        const int k = pickWeakerLine(lines);
        result.best = rootMoves[k].move;
        result.score = rootMoves[k].score;
        result.ponder = rootMoves[k].pv.length > 1 ? rootMoves[k].pv.moves[1] : 0;
    }
    return result;
}

void Worker::prepare(const Limits& limits) {
    copyGlobal();
    rootRecord = undoCount;
    if (options.nnue) nnue::reset(pos, accumulators, 0);
    nodes.store(0, std::memory_order_relaxed);
    seldepth = rootDepth = 0;
    nextPoll = POLL_NODES;
    for (Frame& fr : frames) {
        fr.move = 0;
        fr.piece = 0;
        fr.nullMove = false;
        fr.excluded = 0;
        fr.noNull = false;
        fr.inCheck = false;
        fr.staticEval = 0;
    }
    for (int p = 0; p < MAX_PLY + 2; ++p) frameAt(p)->killers[0] = frameAt(p)->killers[1] = 0;
    collectRootMoves(limits);
    result = SearchResult{};
    if (rootCount > 0) result.best = rootMoves[0].move;
}

int64_t totalNodes() {
    int64_t n = 0;
    for (const auto& w : workers) n += w->nodeCount();
    return n;
}

#if VORN_THREADS
// The helpers wait here between searches. Never destroyed: a program that ends while
// they wait must not take the threads' objects down under them.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake, done;
    std::vector<std::thread> threads;
    uint64_t generation = 0;
    int running = 0;
    bool exiting = false;
};
Pool& pool = *new Pool;

void helperLoop(Worker* w) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(pool.mutex);
            pool.wake.wait(lock, [&] { return pool.exiting || pool.generation != seen; });
            if (pool.exiting) return;
            seen = pool.generation;
        }
        w->iterate(currentLimits);
        std::lock_guard<std::mutex> lock(pool.mutex);
        if (--pool.running == 0) pool.done.notify_all();
    }
}

void startHelpers() {
    if (pool.threads.empty()) return;
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.running = static_cast<int>(pool.threads.size());
    ++pool.generation;
    pool.wake.notify_all();
}

void waitForHelpers() {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.done.wait(lock, [] { return pool.running == 0; });
}

void joinHelpers() {
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.exiting = true;
        pool.wake.notify_all();
    }
    for (std::thread& t : pool.threads) t.join();
    pool.threads.clear();
    pool.exiting = false;
}
#else
void startHelpers() {}
void waitForHelpers() {}
void joinHelpers() {}
#endif

void ensureWorkers() {
    if (workers.empty()) setThreads(options.threads);
}

}  // namespace

int maxThreads() {
#if VORN_THREADS
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, static_cast<unsigned>(MAX_THREADS)));
#else
    return 1;
#endif
}

bool setThreads(int n) {
    if (n < 1 || n > maxThreads()) return false;
    joinHelpers();
    options.threads = n;
    while (static_cast<int>(workers.size()) > n) workers.pop_back();
    while (static_cast<int>(workers.size()) < n) {
        workers.push_back(std::make_unique<Worker>());
        workers.back()->id = static_cast<int>(workers.size()) - 1;
    }
#if VORN_THREADS
    for (int i = 1; i < n; ++i) pool.threads.emplace_back(helperLoop, workers[static_cast<size_t>(i)].get());
#endif
    return true;
}

void endSearchThreads() {
    state.stop = true;
    waitForHelpers();
    joinHelpers();
}

int64_t searchedNodes() { return totalNodes(); }

void newGame() {
    ttClear();
    ensureWorkers();
    for (auto& w : workers) w->clear();
    randomState = 0x9E3779B9u;
}

SearchResult think(const Limits& limits, const Reporter& rep) {
#ifdef VORN_TUNE
    fillLmr();  // its two tunables may have changed since the last search
#else
    if (!lmrReady) fillLmr();
#endif
    ensureWorkers();
    currentLimits = limits;
    reporter = rep;
    state.stop = false;
    state.rootDepth = 0;
    ttNewSearch();
    if (state.start <= 0) state.start = io::now();
    randomState ^= static_cast<uint32_t>(io::now() * 1000.0) | 1u;

    settleGamePly();
    for (auto& w : workers) w->prepare(limits);
    Worker& first = *workers[0];
    if (first.rootCount == 0) return SearchResult{};
    startHelpers();
    SearchResult result = first.iterate(limits);
    state.stop = true;
    waitForHelpers();
    // The deepest full iteration of any thread, the higher score between equals; the
    // lines and the weaker levels are the first thread's alone.
    if (options.multiPv == 1 && options.skill >= 20)
        for (size_t i = 1; i < workers.size(); ++i) {
            const SearchResult& r = workers[i]->result;
            if (r.best && r.depth > 0 &&
                (r.depth > result.depth || (r.depth == result.depth && r.score > result.score)))
                result = r;
        }
    // A ponder move must be legal after the best move.
    if (result.ponder) {
        makeMove(result.best);
        bool found = false;
        generateMoves();
        for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1] && !found; ++i)
            if (pos.moveStack[i].move == result.ponder) found = true;
        if (found) {
            if (makeMove(result.ponder)) found = false;
            takeBack();
        }
        takeBack();
        if (!found) result.ponder = 0;
    }
    settleGamePly();
    return result;
}

}  // namespace strong
