// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "platform/platform.h"
#include "search/search.h"

int64_t nodes, qnodes;
int followPv;
int inCheckFlag[MAX_PLY + 2];
MoveEntry pv[MAX_PLY][MAX_PLY];
int pvLength[MAX_PLY];
HistoryTable hist;
int (*inputPollHook)() = nullptr;
int pollingEnabled = 1;

namespace {

// Extensions, in sixty-fourths of a ply.
constexpr int INCHECK_EXT = 64;
constexpr int MATE_THREAT_EXT = 64;
constexpr int SINGLE_EXT = 64;
constexpr int PROMOTION_EXT = 48;
constexpr int WAS_IN_CHECK_EXT = 12;
constexpr int PAWN_SIXTH_EXT = 56;
constexpr int PAWN_FIFTH_EXT = 24;
constexpr int NULL_REDUCTION = 256;
constexpr int HISTORY_CAP = 1 << 30;

// A position seen before in the game or on the search path. Only the records since the
// last capture or pawn move can hold it: every earlier position had other men.
// Not repetitions(): this null move leaves no record, so a repeat may lie an odd distance back.
bool repeated() {
    int from = undoCount - pos.fifty;
    if (from < 0) from = 0;
    for (int i = from; i < undoCount; ++i)
        if (undoList[i].hashkey == pos.hashkey) return true;
    return false;
}

// The counters run past what the tables hold: end the search rather than write past
// them. Only positions with many promoted pieces can fill the move stack.
bool outOfRoom() {
    if (plyok() != 0) {
        std::fputs("\nassertion plyok() == 0 failed, search stopped\n", stdout);
    } else if (pos.firstMove[pos.ply] > MOVE_STACK_SIZE - MAX_MOVES_PER_POSITION) {
        std::fputs("\nmove stack full, search stopped\n", stdout);
    } else {
        return false;
    }
    stopSearch = 1;
    return true;
}

int moveExtension(const MoveEntry& m, int p) {
    int e = (m.move & MF_PROMOTE) ? PROMOTION_EXT : 0;
    if (inCheckFlag[p + 1]) e += WAS_IN_CHECK_EXT;
    const Cell& c = pos.board[moveTo(m.move)];
    const int r = rankOf[moveTo(m.move)];
    if ((c.piece == wP && r == 6) || (c.piece == bP && r == 1)) e += PAWN_SIXTH_EXT;
    else if ((c.piece == wP && r == 5) || (c.piece == bP && r == 2)) e += PAWN_FIFTH_EXT;
    return e < ONE_PLY ? e : ONE_PLY;
}

void makeNullMove(int& savedEp) {
    savedEp = pos.en_pas;
    pos.hashkey ^= sideKey[pos.side] ^ epKey[pos.en_pas];
    pos.en_pas = 0;
    pos.side ^= 1;
    pos.hashkey ^= sideKey[pos.side] ^ epKey[0];
}

void takeBackNullMove(int savedEp) {
    pos.hashkey ^= sideKey[pos.side] ^ epKey[0];
    pos.side ^= 1;
    pos.en_pas = savedEp;
    pos.hashkey ^= sideKey[pos.side] ^ epKey[savedEp];
}

void cutoffKillers(int score, const MoveEntry& m) {
    if (score > MATE_THRESHOLD) {
        mateKiller[pos.ply] = m;
    } else if (!(m.move & MF_CAPTURE)) {
        updateKillers(score, m);
    }
}

}  // namespace

int plyok() {
    return !(undoCount < UNDO_LIST_SIZE && (pos.side == 0 || pos.side == 1) && pos.ply <= MAX_SEARCH_PLY);
}

void checkTime() {
    if ((nodes + qnodes) % POLL_INTERVAL != 0) return;
    if (pollingEnabled && inputPollHook) inputPollHook();
    if (nowMs() >= limits.stopTime) {
        stopSearch = 1;
        std::fputs("\ntimeup\n", stdout);
    }
}

void recordBestLine(int p, const MoveEntry& m) {
    pv[p][p] = m;
    for (int j = p + 1; j < pvLength[p + 1]; ++j) pv[p][j] = pv[p + 1][j];
    pvLength[p] = pvLength[p + 1];
}

int quiesce(int alpha, int beta) {
    const int p = pos.ply;
    ++qnodes;
    checkTime();
    if (stopSearch) return 0;
    if (p > MAX_SEARCH_PLY) return evaluate();
    pvLength[p] = p;

    const int standPat = evaluate();
    if (standPat >= beta) return beta;
    if (standPat > alpha) alpha = standPat;
    if (outOfRoom()) return 0;

    generateCaptures();
    orderMoves(0);
    int checked = -1;  // asked at the first capture: a node without any asks nothing
    for (int i = pos.firstMove[p]; i < pos.firstMove[p + 1]; ++i) {
        pickMove(i);
        const MoveEntry m = pos.moveStack[i];
        if (checked < 0) checked = inCheck(pos.side);
        if (checked ? makeMove(m.move) : makeMoveOutOfCheck(m.move)) {
            takeBack();
            continue;
        }
        const int score = -quiesce(-beta, -alpha);
        takeBack();
        if (stopSearch) return 0;
        if (score > alpha) {
            if (score >= beta) {
                cutoffKillers(score, m);
                return beta;
            }
            alpha = score;
            recordBestLine(p, m);
        }
    }
    return alpha;
}

// The main search of one node, fail-hard: the result lies within [alpha, beta]. Depth
// is in 1/64 ply; nullOk tells whether a null move may be tried here.
int alphaBeta(int alpha, int beta, int depth, int nullOk) {
    const int p = pos.ply;
    const int alphaIn = alpha;  // a table bound may raise alpha; the store compares with this

    // 1. Count the node and look at the clock and the input now and then.
    ++nodes;
    pvLength[p] = p;
    checkTime();
    if (stopSearch) return 0;

    // 2. Below the root: a draw by the fifty-move rule or a repetition, or the deepest ply.
    if (p > 0) {
        if (pos.fifty > 101 || repeated()) return 0;
        if (p > MAX_SEARCH_PLY) return evaluate();
    }
    if (depth < 0) depth = 0;
    const int plies = depth / ONE_PLY;

    // 3. Table probe: a usable entry ends the node or narrows the window; any entry of
    //    this position offers its move to be searched first.
    Move hashMove = 0;
    if (const HashEntry* e = probeHash()) {
        hashMove = e->move;
        if (e->depth >= plies) {
            nullOk = e->nullOk;
            if (p > 0) {
                const int score = e->score;
                switch (e->bound) {
                    case BOUND_EXACT:
                        return score;
                    case BOUND_UPPER:
                        if (score <= alpha) return score;
                        if (score < beta) beta = score;
                        break;
                    case BOUND_LOWER:
                        if (score >= beta) return score;
                        if (score > alpha) alpha = score;
                        break;
                    default:
                        break;
                }
            }
        }
    }

    // 4. Check extension, or else the null move: when passing still beats beta, so does
    //    the best move; a passing side that gets mated has a threat to meet.
    const int checked = inCheck(pos.side);
    inCheckFlag[p + 2] = checked;
    int nodeExt = 0;
    if (checked) {
        nodeExt = INCHECK_EXT;
    } else if (pos.pieceCount > 4 && nullOk && depth > ONE_PLY && !followPv) {
        int savedEp;
        makeNullMove(savedEp);
        prefetchHash();
        const int score = -alphaBeta(-beta, -beta + 1, depth - NULL_REDUCTION, 0);
        takeBackNullMove(savedEp);
        if (stopSearch) return 0;
        if (score >= beta) return beta;
        if (score < MATED_THRESHOLD) nodeExt = MATE_THREAT_EXT;
    }

    // 5. Out of depth and not extended: the quiescence search decides.
    if (depth < ONE_PLY && nodeExt == 0) return quiesce(alpha, beta);
    if (outOfRoom()) return 0;

    // 6. Generate and order the moves.
    generateMoves(hist);
    orderMoves(hashMove);
    Move best = 0;
    int legal = 0;
    const int last = pos.firstMove[p + 1] - 1;

    // 7. The move loop: best move first, each legal move searched to its extended depth.
    for (int i = pos.firstMove[p]; i <= last; ++i) {
        pickMove(i);
        const MoveEntry m = pos.moveStack[i];
        if (checked ? makeMove(m.move) : makeMoveOutOfCheck(m.move)) {
            takeBack();
            continue;
        }
        ++legal;
        prefetchHash();

        // 8. Extensions: a single legal reply extends the node; otherwise promotions,
        //    pawns reaching the fifth or sixth rank and moves after a check extend the move.
        int moveExt = 0;
        if (i == last && legal == 1) {
            nodeExt = SINGLE_EXT;
        } else if (nodeExt == 0) {
            moveExt = moveExtension(m, p);
        }
        const int childDepth = depth + nodeExt + moveExt - ONE_PLY;

        // 9. Principal variation search: the first move with the full window, the rest
        //    with a null window, searched again only when they fall inside it.
        int score;
        if (legal == 1) {
            score = -alphaBeta(-beta, -alpha, childDepth, 1);
        } else {
            score = -alphaBeta(-alpha - 1, -alpha, childDepth, 1);
            if (score > alpha && score < beta) score = -alphaBeta(-beta, -alpha, childDepth, 1);
        }
        takeBack();
        if (stopSearch) return 0;

        // 10. A better move: history credit, then a cutoff or a new best line.
        if (score > alpha) {
            alpha = score;
            // Held below 2^30 so that an analysis of many hours cannot overflow it; no
            // search of ordinary length comes near.
            int& h = hist[moveFrom(m.move)][moveTo(m.move)];
            if (h < HISTORY_CAP) h += plies;
            if (score >= beta) {
                cutoffKillers(score, m);
                storeHash(plies, score, BOUND_LOWER, nullOk, m.move);
                return beta;
            }
            recordBestLine(p, m);
            best = m.move;
        }
    }

    // 11. No legal move: mate (sooner is worse) or stalemate.
    if (legal == 0) return checked ? p - MATE : 0;

    // 12. Store the result: exact with its move when a move raised alpha, else an upper bound.
    if (alpha > alphaIn) {
        storeHash(plies, alpha, BOUND_EXACT, nullOk, best);
    } else {
        storeHash(plies, alpha, BOUND_UPPER, nullOk, 0);
    }
    return alpha;
}
