// SPDX-License-Identifier: GPL-3.0-or-later
// The strong evaluation: the classic engine's terms, each weight an opening/endgame pair
// of one table, plus terms of the nightrider's lines. Every term is added through one
// accumulator, which in its tracing form also counts how often each weight was used:
// the same code gives the score and the tuner's linear form. What the pawns alone decide
// is kept by pawn key, whole results by position key; nothing is allocated.
#include "strongeval/strongeval.h"

#include <algorithm>
#include <bit>

#include "board/board.h"

#ifndef VORN_STRONGEVAL_PARAMS
// A build may define this macro beforehand to compile in another table. The named file is included
// between the braces of defaultParams, so it must hold nothing but a list of pair initialisers.
#define VORN_STRONGEVAL_PARAMS "strongeval/params.inc"
#endif

namespace strongeval {

// A list longer than NUM_PARAMS fails to compile, but a shorter one compiles and leaves the
// remaining pairs at {0, 0}.
const Params defaultParams = {{
#include VORN_STRONGEVAL_PARAMS
}};

namespace {

// Acc::add reads this table on every call, and cached scores and pawn sums are built from it.
// Nothing locks it, so it may only be replaced while no thread is evaluating.
Params current = defaultParams;

// Entry of the folded 32-square tables for a man of side S on `sq`.
template <int S>
inline int folded(int sq) {
    // Both sides share one table: a White man on g3 gives 4 * 2 + min(6, 1) = 9, and a Black man
    // on g6 gives the same 9, since 7 - 5 = 2.
    const int r = S == WHITE ? rankOf[sq] : 7 - rankOf[sq];
    const int f = fileOf[sq];
    return 4 * r + std::min(f, 7 - f);
}

// Rank from the side's own point of view (0: its first rank).
template <int S>
inline int relativeRank(int r) {
    return S == WHITE ? r : 7 - r;
}

// The opening and endgame sums by side code; with Tracing, also the use count of every
// weight, White's uses counted up and Black's down.
template <bool Tracing>
struct Acc {
    int op[2] = {0, 0};
    int eg[2] = {0, 0};
    Trace* trace = nullptr;

    // Each side's terms go into its own sum with the same sign; run() subtracts Black's from
    // White's at the end. Only the trace count is signed here.
    void add(int s, int param, int n = 1) {
        const Pair& p = current[static_cast<size_t>(param)];
        op[s] += n * p.op;
        eg[s] += n * p.eg;
        // In the plain form this line vanishes and `trace` stays null. In the tracing form `trace`
        // must be set before the first add.
        if constexpr (Tracing) trace->count[static_cast<size_t>(param)] += static_cast<int16_t>(s == WHITE ? n : -n);
    }
};

// ---------------------------------------------------------------------------------
// What the pawns alone decide
// ---------------------------------------------------------------------------------

// Pawn-file tables are indexed by file + 1, so files -1 and 8 are entries 0 and 9.
struct PawnInfo {
    // The table index uses only the low bits of the key, so the whole key is kept to tell apart
    // positions that share a slot.
    uint64_t key;
    int32_t filled;       // 0: never written since the last clearing
    int32_t op[2];        // by side code: the pawns' own terms
    int32_t eg[2];
    int8_t fileCount[2][10];
    int8_t rear[2][10];   // rearmost pawn rank per file: white lowest (7 if none), black highest (0 if none)
    uint8_t rankSet[2];   // bit r: the colour has a pawn on rank index r
    uint8_t count[2];
    uint8_t passedCount[2];
    // Only the first passedCount entries are meaningful. pawnTerms appends without a bound check,
    // so a side may have at most eight passed pawns.
    uint8_t passed[2][8];
};

// Needs fileCount and rear complete for both colours. The sums are reused for every position with
// the same pawn key, so no term here may depend on kings or pieces; passed pawns are therefore
// only listed, and passedPawn() scores them later.
template <int S, bool Tracing>
void pawnTerms(PawnInfo& pi, Acc<Tracing>& a, int sq) {
    constexpr int T = S ^ 1;
    constexpr bool white = S == WHITE;
    const int r = rankOf[sq], fi = fileOf[sq] + 1;
    const int8_t* ownRear = pi.rear[S];
    const int8_t* enemyRear = pi.rear[T];

    a.add(S, MATERIAL + 0);
    a.add(S, PSQT + 0 * 32 + folded<S>(sq));
    // Charged for each pawn on the file, so two doubled pawns add it twice.
    if (pi.fileCount[S][fi] > 1) a.add(S, DOUBLED);
    // Weak means strictly behind the rearmost own pawn of both neighbouring files. A White pawn on
    // e3 (rank 2) with a pawn on d4 (3) and none on the f-file (7) is weak; with a pawn on d3 it
    // is not, as 2 < 2 fails. The 7 and 0 of empty files always let the test through.
    const bool weak = white ? (r < ownRear[fi - 1] && r < ownRear[fi + 1])
                            : (r > ownRear[fi - 1] && r > ownRear[fi + 1]);
    if (weak) {
        // A weak pawn still on its starting rank escapes ISOLATED and BACKWARD, but can still get
        // the open-file term below.
        const bool advanced = white ? r >= 2 : r <= 5;
        const bool isolated = pi.fileCount[S][fi - 1] == 0 && pi.fileCount[S][fi + 1] == 0;
        if (advanced) a.add(S, isolated ? ISOLATED : BACKWARD);
        if (pi.fileCount[T][fi] == 0) a.add(S, isolated ? WEAK_OPEN_ISOLATED : WEAK_OPEN);
    }
    // An enemy pawn level with this one on a neighbouring file can no longer stop it, hence >=
    // there and > on its own file. A White pawn on e5 (4) passes a Black pawn on d5 (4) but not
    // one on d6 (5). Own pawns ahead are not looked at, so both of two doubled pawns can count as
    // passed.
    const bool passed = white ? (r >= enemyRear[fi - 1] && r > enemyRear[fi] && r >= enemyRear[fi + 1])
                              : (r <= enemyRear[fi - 1] && r < enemyRear[fi] && r <= enemyRear[fi + 1]);
    if (passed) pi.passed[S][pi.passedCount[S]++] = static_cast<uint8_t>(sq);
}

// ---------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------

// Empty squares from `sq` along `step` up to the first man or the edge, and that man's
// square (0 at the edge). `stride` is the square distance of one step: 1 for the lines
// of the bishop and rook, 2 for a nightrider's leap.
struct Line {
    int empty;
    int first;
};
// The position an evaluation reads, and what it asks of it.
struct View {
    // Held by reference: the position must outlive the view and stay unchanged while it is
    // evaluated.
    const Position& pos;
    explicit View(const Position& p) : pos(p) {}

    // Fills `pi` from the board (key and filled mark aside), its terms going into `a`.
    template <bool Tracing>
    void computePawns(PawnInfo& pi, Acc<Tracing>& a) {
        for (int s = 0; s < 2; ++s) pi.rankSet[s] = pi.count[s] = pi.passedCount[s] = 0;
        // All ten entries are reset, so the border entries 0 and 9 read as files without pawns and
        // the neighbour tests need no special case for the a- and h-files.
        for (int x = 0; x < 10; ++x) {
            pi.fileCount[0][x] = pi.fileCount[1][x] = 0;
            pi.rear[WHITE][x] = 7;
            pi.rear[BLACK][x] = 0;
        }
        for (int s = 0; s < 2; ++s) {
            // `set &= set - 1` drops the lowest set bit, so each pawn is visited once.
            for (uint64_t set = pos.pieceSet[s == WHITE ? wP : bP]; set; set &= set - 1) {
                const int sq = squareOfBit[std::countr_zero(set)];
                const int fi = fileOf[sq] + 1, r = rankOf[sq];
                ++pi.count[s];
                ++pi.fileCount[s][fi];
                if (s == WHITE ? r < pi.rear[s][fi] : r > pi.rear[s][fi]) pi.rear[s][fi] = static_cast<int8_t>(r);
                pi.rankSet[s] |= static_cast<uint8_t>(1 << r);
            }
        }
        // A second pass, because the terms of one pawn depend on the files of both colours, which
        // are complete only now.
        for (uint64_t set = pos.pieceSet[wP]; set; set &= set - 1)
            pawnTerms<WHITE>(pi, a, squareOfBit[std::countr_zero(set)]);
        for (uint64_t set = pos.pieceSet[bP]; set; set &= set - 1)
            pawnTerms<BLACK>(pi, a, squareOfBit[std::countr_zero(set)]);
        // Copies the accumulator's whole sums, so `a` must come in with zero sums or foreign terms
        // would be stored with the pawns.
        for (int s = 0; s < 2; ++s) {
            pi.op[s] = a.op[s];
            pi.eg[s] = a.eg[s];
        }
    }

    // Steps are square differences on a board 12 wide, the largest leap being 2 * 12 + 1 = 25;
    // adding 25 makes every step a valid index.
    inline Line lineFrom(int sq, int step, int stride) {
        const uint64_t ray = rays[bitIndex[sq]][rayOfStep[step + 25]];
        const uint64_t men = ray & pos.occupied;
        // Must come before the bit scan, which has no valid answer for an empty set. The whole ray
        // is then empty.
        if (men == 0) return {std::popcount(ray), 0};
        // Bit numbers rise along positive steps, so the nearest man is the lowest bit there and
        // the highest bit on negative steps.
        const int first = squareOfBit[step > 0 ? std::countr_zero(men) : 63 - std::countl_zero(men)];
        // For a nightrider on b1 leaping by c3 to a man on d5, the distance is 4, so 4 / 2 - 1 = 1
        // empty square.
        return {squareDistance[sq][first] / stride - 1, first};
    }

    // Counts empty squares only: the man that ends a line adds nothing, whether it could be
    // captured or not.
    inline int lineMobility(int sq, const int* steps, int n) {
        int m = 0;
        for (int k = 0; k < n; ++k) m += lineFrom(sq, steps[k], 1).empty;
        return m;
    }

    inline bool isEmpty(int sq) { return pos.board[sq].colour == EMPTY; }

    inline int menOf(int piece) { return std::popcount(pos.pieceSet[piece]); }

    // The limits are symmetric, so changing the sign after the clamp stays within them.
    inline int forSideToMove(int white) {
        const int score = std::clamp(white, -MAX_EVAL, MAX_EVAL);
        return pos.side == WHITE ? score : -score;
    }

    template <typename F>
    void forEach(int piece, F f) const {
        for (uint64_t set = pos.pieceSet[piece]; set; set &= set - 1) f(squareOfBit[std::countr_zero(set)]);
    }
};

// Good for one evaluation: run() adds to the sums in `a`, so a second run on the same object would
// count everything twice.
template <bool Tracing>
struct Evaluator : View {
    using View::View;
    Acc<Tracing> a;
    // Set by run() before any term is added; the piece, king and storm terms read it.
    const PawnInfo* pawns = nullptr;
    MenCount counts{};
    // The square of one bishop per side, meaningful only when the side has a bishop.
    int bishopSq[2] = {0, 0};

    template <int S>
    void passedPawn(int sq) {
        constexpr int T = S ^ 1;
        constexpr bool white = S == WHITE;
        constexpr int ownPawn = white ? wP : bP;
        const int rr = relativeRank<S>(rankOf[sq]);
        a.add(S, PASSED + rr);
        if (!isEmpty(sq + (white ? 12 : -12))) a.add(S, PASSED_BLOCKED + rr);
        const Cell* b = pos.board;
        // Each wing counts at most once, so the result is 0 to 2: pawns on d5 and d4 together give
        // a pawn on e5 a single support from that wing.
        const int support = (b[sq + 1].piece == ownPawn || b[sq + (white ? -11 : 13)].piece == ownPawn) +
                            (b[sq - 1].piece == ownPawn || b[sq + (white ? -13 : 11)].piece == ownPawn);
        if (support) a.add(S, PASSED_SUPPORTED + rr, support);
        a.add(S, PASSED_OWN_KING + squareDistance[pos.kingSq[S]][sq]);
        a.add(S, PASSED_ENEMY_KING + squareDistance[pos.kingSq[T]][sq]);
        if (counts.pieces[T] == 0) {
            const int promotion = square(fileOf[sq], white ? 7 : 0);
            // A pawn on b5 is 3 steps from b8: a king on f8 (distance 4) is too far, one on e8 (3)
            // is not. Whose move it is does not enter.
            if (squareDistance[pos.kingSq[T]][promotion] > squareDistance[sq][promotion]) a.add(S, UNSTOPPABLE);
        }
    }

    template <int S>
    void nightrider(int sq) {
        constexpr int T = S ^ 1;
        a.add(S, MATERIAL + 1);
        a.add(S, PSQT + 1 * 32 + folded<S>(sq));

        const int rr = relativeRank<S>(rankOf[sq]);
        if (rr >= 4 && rr <= 6) {
            const int r = rankOf[sq], fi = fileOf[sq] + 1;
            const int8_t* enemyRear = pawns->rear[T];
            const bool noPawnAttack = S == WHITE ? (r >= enemyRear[fi - 1] && r >= enemyRear[fi + 1])
                                                 : (r <= enemyRear[fi - 1] && r <= enemyRear[fi + 1]);
            const int enemyBishops = counts.bishops[T];
            // One bishop counts only if it stands on the nightrider's square colour, compared by
            // the parity of file + rank; two are taken to cover both colours.
            const bool tradeable = counts.nightriders[T] == 0 &&
                                   (enemyBishops >= 2 || (enemyBishops == 1 && ((fileOf[bishopSq[T]] + rankOf[bishopSq[T]]) & 1) ==
                                                                                   ((fileOf[sq] + r) & 1)));
            if (noPawnAttack && tradeable)
                a.add(S, OUTPOST_EXPOSED);
            else
                a.add(S, OUTPOST + folded<S>(sq));
        }

        // Its eight lines: the first leap, the squares beyond, and the big men it hits.
        const int enemyColour = colourOf(T);
        int leaps = 0, reach = 0, hits = 0;
        for (int leap : riderLeaps) {
            const Line l = lineFrom(sq, leap, 2);
            leaps += l.empty > 0;
            // The first empty square is already in `leaps`: a line with 3 empty squares adds 1
            // leap and 2 reach.
            reach += l.empty > 1 ? l.empty - 1 : 0;
            // A `first` of 0 means the line ran to the edge, so there is no man to look up.
            if (l.first && pos.board[l.first].colour == enemyColour) {
                const int p = pos.board[l.first].piece;
                // A Black piece's code is White's plus one, so adding (T == BLACK) picks the
                // enemy's code. A line adds at most one hit.
                hits += p == wR + (T == BLACK) || p == wQ + (T == BLACK) || p == wK + (T == BLACK);
            }
        }
        if (leaps) a.add(S, RIDER_LEAPS, leaps);
        if (reach) a.add(S, RIDER_REACH, reach);
        if (hits) a.add(S, RIDER_HITS, hits);
    }

    template <int S>
    void bishop(int sq) {
        a.add(S, MATERIAL + 2);
        a.add(S, PSQT + 2 * 32 + folded<S>(sq));
        const int m = lineMobility(sq, diagonalSteps, 4);
        if (m) a.add(S, BISHOP_MOBILITY, m);
    }

    template <int S>
    bool onSeventh(int sq) const {
        // Being on the rank is not enough: there must be enemy pawns on it, or the enemy king on
        // its own first rank behind it.
        if constexpr (S == WHITE)
            return rankOf[sq] == 6 && ((pawns->rankSet[BLACK] & (1 << 6)) || rankOf[pos.kingSq[BLACK]] == 7);
        else
            return rankOf[sq] == 1 && ((pawns->rankSet[WHITE] & (1 << 1)) || rankOf[pos.kingSq[WHITE]] == 0);
    }

    template <int S>
    void rook(int sq) {
        constexpr int T = S ^ 1;
        a.add(S, MATERIAL + 3);
        a.add(S, PSQT + 3 * 32 + folded<S>(sq));

        const int king = pos.kingSq[S];
        constexpr int home = S == WHITE ? 0 : 7;
        const int kf = fileOf[king];
        // Matches only a rook on the outer side of its king, such as h1 with the king on f1 or g1.
        // A castled rook on f1 beside a king on g1 is not charged.
        if (rankOf[king] == home && rankOf[sq] == home &&
            (((fileOf[sq] >= 6) && (kf == 5 || kf == 6)) || ((fileOf[sq] <= 1) && (kf == 1 || kf == 2))))
            a.add(S, ROOK_TRAPPED);

        const int m = lineMobility(sq, straightSteps, 4);
        if (m) a.add(S, ROOK_MOBILITY, m);

        const int f = fileOf[sq], fi = f + 1;
        // These terms add up: on a file without pawns that is also the enemy king's, the rook gets
        // all four.
        if (pawns->fileCount[S][fi] == 0) {
            a.add(S, ROOK_SEMI_OPEN);
            if (pawns->fileCount[T][fi] == 0) a.add(S, ROOK_OPEN);
            const int gap = f - fileOf[pos.kingSq[T]];
            if (gap >= -1 && gap <= 1) a.add(S, ROOK_NEAR_KING);
            if (gap == 0) a.add(S, ROOK_KING_FILE);
        }
        if (onSeventh<S>(sq)) a.add(S, ROOK_SEVENTH);
    }

    template <int S>
    void queen(int sq) {
        a.add(S, MATERIAL + 4);
        a.add(S, PSQT + 4 * 32 + folded<S>(sq));
        const int m = lineMobility(sq, queenSteps, 8);
        if (m) a.add(S, QUEEN_MOBILITY, m);
        if (onSeventh<S>(sq)) a.add(S, QUEEN_SEVENTH);
    }

    template <int S>
    void king() {
        constexpr int T = S ^ 1;
        const int sq = pos.kingSq[S];
        a.add(S, PSQT + 5 * 32 + folded<S>(sq));

        const MenCount& c = counts;
        // Shelter counts only while the enemy has a queen and at least two other pieces; queen and
        // rook alone give 1 and stop here.
        if (c.queens[T] < 1 || c.rooks[T] + c.bishops[T] + c.nightriders[T] <= 1) return;

        const PawnInfo& pi = *pawns;
        const int f = fileOf[sq], r = rankOf[sq], fi = f + 1;
        // Either castling right is enough, and these terms then replace the shelter by files.
        if (pos.castleFlags & (S == WHITE ? CASTLE_WK | CASTLE_WQ : CASTLE_BK | CASTLE_BQ)) {
            a.add(S, SHELTER_RIGHTS);
            if (pi.fileCount[S][fi] == 0) a.add(S, SHELTER_RIGHTS_OWN_OPEN);
            if (pi.fileCount[T][fi] == 0) a.add(S, SHELTER_RIGHTS_ENEMY_OPEN);
            return;
        }
        // Indices are file + 1. A king on the a- or h-file looks at two files, so the always empty
        // border entries are never taken for missing pawns.
        const int lo = f > 0 ? fi - 1 : fi, hi = f < 7 ? fi + 1 : fi;
        for (int x = lo; x <= hi; ++x) {
            const int rear = pi.rear[S][x];
            // Also stays 0 when the rearmost own pawn is level with or behind the king, even if
            // another stands ahead. A White king on g1 with its pawn on g2 gives 1, on g3 gives 2.
            int d = 0;  // no own pawn in front
            if constexpr (S == WHITE) {
                if (pi.fileCount[S][x] > 0 && rear > r) d = rear - r;
            } else {
                if (pi.fileCount[S][x] > 0 && rear < r) d = r - rear;
            }
            a.add(S, SHELTER + d);
        }
    }

    // Pawn storm of side S against the enemy king's file and those beside it.
    template <int S>
    void storm() {
        constexpr int T = S ^ 1;
        const int kf = fileOf[pos.kingSq[T]];
        const int8_t* rear = pawns->rear[S];
        const int8_t* count = pawns->fileCount[S];
        for (int f = std::max(kf - 1, 0); f <= std::min(kf + 1, 7); ++f) {
            if (count[f + 1] == 0) {
                a.add(S, f == kf ? STORM_OPEN : STORM_OPEN_BESIDE);
            } else {
                // Measured by the rearmost pawn, so one left at home hides a more advanced one on
                // the same file.
                a.add(S, STORM + relativeRank<S>(rear[f + 1]));
            }
        }
    }

    // White's score before the blend is clamped, or 0 for a dead draw (`fixed`).
    int run(const PawnInfo& pi, bool& fixed, int& phase256) {
        pawns = &pi;
        MenCount& c = counts;
        for (int s = 0; s < 2; ++s) {
            const int off = s == WHITE ? 0 : 1;
            c.pawns[s] = pi.count[s];
            c.nightriders[s] = menOf(wN + off);
            c.bishops[s] = menOf(wB + off);
            c.rooks[s] = menOf(wR + off);
            c.queens[s] = menOf(wQ + off);
            c.pieces[s] = c.nightriders[s] + c.bishops[s] + c.rooks[s] + c.queens[s];
            const uint64_t bishops = pos.pieceSet[wB + off];
            if (bishops) bishopSq[s] = squareOfBit[std::countr_zero(bishops)];
        }
        // The full starting set gives 24 - 8 - 8 - 8 = 0 and bare kings with pawns give 24.
        int phase = 24 - (c.nightriders[0] + c.nightriders[1] + c.bishops[0] + c.bishops[1]) -
                    2 * (c.rooks[0] + c.rooks[1]) - 4 * (c.queens[0] + c.queens[1]);
        // Promotions can bring more material than the starting set.
        if (phase < 0) phase = 0;
        // Adding 12 rounds to the nearest: with one bishop gone, (256 + 12) / 24 = 11.
        phase256 = (256 * phase + 12) / 24;
        // The phase is already set here. Without pawns nothing has been counted yet, so a traced
        // dead draw returns with all counts at zero.
        fixed = c.pawns[WHITE] == 0 && c.pawns[BLACK] == 0 && materialCanWin(c) == 0;
        if (fixed) return 0;

        // Only the sums are merged. When tracing, computePawns has already put the pawns' uses
        // into the same trace, so counting them again would double them.
        a.op[WHITE] += pi.op[WHITE];
        a.op[BLACK] += pi.op[BLACK];
        a.eg[WHITE] += pi.eg[WHITE];
        a.eg[BLACK] += pi.eg[BLACK];
        for (int k = 0; k < pi.passedCount[WHITE]; ++k) passedPawn<WHITE>(pi.passed[WHITE][k]);
        for (int k = 0; k < pi.passedCount[BLACK]; ++k) passedPawn<BLACK>(pi.passed[BLACK][k]);
        forEach(wN, [&](int sq) { nightrider<WHITE>(sq); });
        forEach(bN, [&](int sq) { nightrider<BLACK>(sq); });
        forEach(wB, [&](int sq) { bishop<WHITE>(sq); });
        forEach(bB, [&](int sq) { bishop<BLACK>(sq); });
        forEach(wR, [&](int sq) { rook<WHITE>(sq); });
        forEach(bR, [&](int sq) { rook<BLACK>(sq); });
        forEach(wQ, [&](int sq) { queen<WHITE>(sq); });
        forEach(bQ, [&](int sq) { queen<BLACK>(sq); });
        king<WHITE>();
        king<BLACK>();

        const Cell* b = pos.board;
        const int whiteHome = (b[B1].piece == wN) + (b[C1].piece == wB) + (b[F1].piece == wB) + (b[G1].piece == wN);
        const int blackHome = (b[B8].piece == bN) + (b[C8].piece == bB) + (b[F8].piece == bB) + (b[G8].piece == bN);
        // Added even for a count of 0, which has a table entry of its own.
        a.add(WHITE, UNDEVELOPED + whiteHome);
        a.add(BLACK, UNDEVELOPED + blackHome);
        const int whiteBlocked = (b[D2].piece == wP && !isEmpty(D3)) + (b[E2].piece == wP && !isEmpty(E3));
        const int blackBlocked = (b[D7].piece == bP && !isEmpty(D6)) + (b[E7].piece == bP && !isEmpty(E6));
        if (whiteBlocked) a.add(WHITE, BLOCKED_CENTRE, whiteBlocked);
        if (blackBlocked) a.add(BLACK, BLOCKED_CENTRE, blackBlocked);
        for (int s = 0; s < 2; ++s) {
            // Exactly two: a third bishop from a promotion ends the bonus, and the bishops' square
            // colours are not compared.
            if (c.bishops[s] == 2) a.add(s, BISHOP_PAIR);
            if (c.nightriders[s] == 2) a.add(s, RIDER_PAIR);
        }
        // Storms count only with the kings more than two files apart: g and c (4) qualify, g and e
        // (2) do not.
        const int fileGap = fileOf[pos.kingSq[WHITE]] - fileOf[pos.kingSq[BLACK]];
        if (fileGap > 2 || fileGap < -2) {
            storm<WHITE>();
            storm<BLACK>();
        }
        a.add(pos.side, TEMPO);

        const int O = a.op[WHITE] - a.op[BLACK];
        const int E = a.eg[WHITE] - a.eg[BLACK];
        // Divided once, after summing, to lose little to rounding. With O = 40, E = 100 and
        // phase256 = 64 this is (7680 + 6400) / 256 = 55. Division truncates toward zero, so
        // swapping the colours' sums exactly negates the result.
        return (O * (256 - phase256) + E * phase256) / 256;
    }
};

// ---------------------------------------------------------------------------------
// The caches
// ---------------------------------------------------------------------------------

struct CacheEntry {
    uint64_t key;
    int32_t score;
    int32_t filled;  // 0: never written since the last clearing
};
// Both sizes must stay powers of two, because slots are chosen by masking the key with size - 1.
constexpr int CACHE_ENTRIES = 1 << 12;       // 16 bytes each: 64 kB
constexpr int PAWN_TABLE_ENTRIES = 1 << 13;  // 96 bytes each: 768 kB
// PawnInfo's fields take 90 bytes, padded to 96 by the alignment of its key; a larger field set
// trips this check.
static_assert(sizeof(CacheEntry) == 16 && sizeof(PawnInfo) == 96);

}  // namespace

// Outside the unnamed namespace because the header declares it for callers, who only hold pointers
// or references to it.
struct EvalCache {
    CacheEntry cache[CACHE_ENTRIES];
    PawnInfo pawnTable[PAWN_TABLE_ENTRIES];
};

namespace {

// Static storage starts zeroed, so every entry is unfilled before the first clearing. It has no
// lock; search threads use caches of their own.
EvalCache globalCache;

// The returned reference points into the table and holds only until another pawn key takes the
// slot or the cache is cleared.
const PawnInfo& pawnEntry(const Position& p, EvalCache& ec) {
    const uint64_t key = p.pawnKey;
    PawnInfo& pi = ec.pawnTable[key & (PAWN_TABLE_ENTRIES - 1)];
    // The key alone would not do: clearing leaves old pawn keys in place and only resets `filled`.
    if (pi.filled && pi.key == key) return pi;
    Acc<false> a;
    View(p).computePawns(pi, a);
    pi.key = key;
    pi.filled = 1;
    return pi;
}

}  // namespace

const Params& params() { return current; }

void setParams(const Params& p) {
    current = p;
    // Reaches the global cache only; whoever holds caches from newCache() must clear those too.
    clearCache();
}

void clearCache() { clearCache(globalCache); }

void clearCache(EvalCache& ec) {
    for (CacheEntry& e : ec.cache) e = CacheEntry{};
    for (PawnInfo& e : ec.pawnTable) e.filled = 0;
}

EvalCache* newCache() {
    // Plain `new` leaves the entries uninitialised, so the clearing below is needed before any
    // lookup. The caller owns the result and frees it with deleteCache().
    auto* ec = new EvalCache;
    clearCache(*ec);
    return ec;
}
void deleteCache(EvalCache* ec) { delete ec; }

int evaluateUncached() {
    // Its key and filled mark stay unset, which is fine because run() reads neither.
    PawnInfo pi;
    Acc<false> pa;
    Evaluator<false> e(pos);
    e.computePawns(pi, pa);
    bool fixed = false;
    int phase = 0;
    return e.forSideToMove(e.run(pi, fixed, phase));
}

int evaluateTraced(Trace& t) {
    t.count.fill(0);
    PawnInfo pi;
    Acc<true> pa;
    // Pawn terms and the rest use separate accumulators, and both must point at `t`. The pawns are
    // always recomputed, since a stored entry holds sums but no use counts.
    pa.trace = &t;
    Evaluator<true> e(pos);
    e.computePawns(pi, pa);
    e.a.trace = &t;
    return e.forSideToMove(e.run(pi, t.fixed, t.phase));
}

int evaluate(const Position& p, EvalCache& ec) {
    // The stored score is from the mover's view and includes castling rights and tempo, so the key
    // has to differ whenever any of these do.
    const uint64_t key = p.hashkey;
    CacheEntry& c = ec.cache[key & (CACHE_ENTRIES - 1)];
    if (c.filled && c.key == key) return c.score;
    Evaluator<false> e(p);
    bool fixed = false;
    int phase = 0;
    const int score = e.forSideToMove(e.run(pawnEntry(p, ec), fixed, phase));
    // The newest position always takes the slot, whatever was there.
    c = CacheEntry{key, score, 1};
    return score;
}

int evaluate() { return evaluate(pos, globalCache); }

}  // namespace strongeval
