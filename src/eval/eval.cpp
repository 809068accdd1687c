// SPDX-License-Identifier: GPL-3.0-or-later
// The static evaluation: a tapered score. What depends on the pawns alone (pawn-file
// tables, structure, which pawns are passed) is worked out once per pawn structure and
// kept in the pawn table; the position's piece sets then give the other men kind by
// kind, and each kind's terms are added to the opening and endgame accumulators of its
// colour. Whole results are kept by position key. Nothing is allocated.
#include "eval/eval.h"

#include <algorithm>
#include <array>
#include <bit>

#include "board/board.h"

EvalWeights evalWeights;

void setDefaultWeights() { evalWeights = EvalWeights{}; }

namespace {

// ---------------------------------------------------------------------------------
// Constant data
// ---------------------------------------------------------------------------------

// An 8x8 table from white's point of view, rank 8 first.
using Grid = std::array<int, 64>;
// A table on the 144-square mailbox, 0 on border squares, by side code: the white row
// reads the grid at the square itself, the black row at the rank-mirrored square.
using SquareTable = std::array<std::array<int, NUM_SQUARES>, 2>;

constexpr SquareTable toSquares(const Grid& g) {
    SquareTable t{};
    for (int sq = 0; sq < NUM_SQUARES; ++sq)
        t[WHITE][sq] = fileOf[sq] < 0 ? 0 : g[8 * (7 - rankOf[sq]) + fileOf[sq]];
    for (int sq = 0; sq < NUM_SQUARES; ++sq) t[BLACK][sq] = t[WHITE][flipSquare[sq]];
    return t;
}

// King, opening.
constexpr Grid kingOpeningGrid = {{
     -76,  -72,  -84,  -88,  -88,  -84,  -72,  -76,  // rank 8
     -76,  -72,  -84,  -88,  -88,  -84,  -72,  -76,  // rank 7
     -76,  -72,  -84,  -88,  -88,  -84,  -72,  -76,  // rank 6
     -56,  -52,  -64,  -68,  -68,  -64,  -52,  -56,  // rank 5
     -36,  -32,  -44,  -48,  -48,  -44,  -32,  -36,  // rank 4
     -16,  -12,  -24,  -28,  -28,  -24,  -12,  -16,  // rank 3
       4,    8,   -4,   -8,   -8,   -4,    8,    4,  // rank 2
      24,   28,   16,   12,   12,   16,   28,   24,  // rank 1
}};

// King, endgame.
constexpr Grid kingEndgameGrid = {{
     -32,  -24,  -12,    0,    0,  -12,  -24,  -32,  // rank 8
     -24,  -16,   -4,    8,    8,   -4,  -16,  -24,  // rank 7
     -12,   -4,    8,   20,   20,    8,   -4,  -12,  // rank 6
       0,    8,   20,   32,   32,   20,    8,    0,  // rank 5
       0,    8,   20,   32,   32,   20,    8,    0,  // rank 4
     -12,   -4,    8,   20,   20,    8,   -4,  -12,  // rank 3
     -24,  -16,   -4,    8,    8,   -4,  -16,  -24,  // rank 2
     -32,  -24,  -12,    0,    0,  -12,  -24,  -32,  // rank 1
}};

// Rook, opening (the same row on every rank).
constexpr Grid rookOpeningGrid = {{
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 8
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 7
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 6
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 5
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 4
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 3
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 2
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 1
}};

// Bishop, opening.
constexpr Grid bishopOpeningGrid = {{
      -6,   -3,    0,    3,    3,    0,   -3,   -6,  // rank 8
      -3,    0,    3,    6,    6,    3,    0,   -3,  // rank 7
      -3,    0,    3,    6,    6,    3,    0,   -3,  // rank 6
       0,    3,    6,    9,    9,    6,    3,    0,  // rank 5
       0,    3,    6,    9,    9,    6,    3,    0,  // rank 4
      -3,    0,    3,    6,    6,    3,    0,   -3,  // rank 3
      -9,    3,   -3,    0,    0,   -3,    3,   -9,  // rank 2
     -27,  -24,  -21,  -18,  -18,  -21,  -24,  -27,  // rank 1
}};

// Bishop, endgame.
constexpr Grid bishopEndgameGrid = {{
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 8
      -2,    0,    2,    4,    4,    2,    0,   -2,  // rank 7
      -2,    0,    2,    4,    4,    2,    0,   -2,  // rank 6
       0,    2,    4,    6,    6,    4,    2,    0,  // rank 5
       0,    2,    4,    6,    6,    4,    2,    0,  // rank 4
      -2,    0,    2,    4,    4,    2,    0,   -2,  // rank 3
      -2,    0,    2,    4,    4,    2,    0,   -2,  // rank 2
      -4,   -2,    0,    2,    2,    0,   -2,   -4,  // rank 1
}};

// Nightrider, opening.
constexpr Grid nightriderOpeningGrid = {{
    -120,  -20,  -16,   -4,   -4,  -16,  -20, -120,  // rank 8
     -12,   -4,    0,   12,   12,    0,   -4,  -12,  // rank 7
      -4,    4,    8,   20,   20,    8,    4,   -4,  // rank 6
      -8,    0,    4,   16,   16,    4,    0,   -8,  // rank 5
      -8,    0,    4,   16,   16,    4,    0,   -8,  // rank 4
     -12,   -4,    0,   12,   12,    0,   -4,  -12,  // rank 3
     -20,  -12,   -8,    4,    4,   -8,  -12,  -20,  // rank 2
     -47,  -39,  -35,  -23,  -23,  -35,  -39,  -47,  // rank 1
}};

// Nightrider, endgame.
constexpr Grid nightriderEndgameGrid = {{
     -24,  -21,  -12,   -3,   -3,  -12,  -21,  -24,  // rank 8
     -21,  -18,   -9,    0,    0,   -9,  -18,  -21,  // rank 7
     -12,   -9,    0,    9,    9,    0,   -9,  -12,  // rank 6
      -9,   -6,    3,   12,   12,    3,   -6,   -9,  // rank 5
      -9,   -6,    3,   12,   12,    3,   -6,   -9,  // rank 4
     -12,   -9,    0,    9,    9,    0,   -9,  -12,  // rank 3
     -21,  -18,   -9,    0,    0,   -9,  -18,  -21,  // rank 2
     -27,  -24,  -15,   -6,   -6,  -15,  -24,  -27,  // rank 1
}};

// Nightrider outpost (zero on ranks 1 to 4 and 8).
constexpr Grid nightriderOutpostGrid = {{
       0,    0,    0,    0,    0,    0,    0,    0,  // rank 8
       0,    0,    7,   10,   10,    7,    0,    0,  // rank 7
       0,    7,   15,   20,   20,   15,    7,    0,  // rank 6
       0,    5,   10,   15,   15,   10,    5,    0,  // rank 5
       0,    0,    0,    0,    0,    0,    0,    0,  // rank 4
       0,    0,    0,    0,    0,    0,    0,    0,  // rank 3
       0,    0,    0,    0,    0,    0,    0,    0,  // rank 2
       0,    0,    0,    0,    0,    0,    0,    0,  // rank 1
}};

// Pawn, opening (zero on ranks 1 and 8).
constexpr Grid pawnOpeningGrid = {{
       0,    0,    0,    0,    0,    0,    0,    0,  // rank 8
      -6,   -2,    2,   14,   14,    2,   -2,   -6,  // rank 7
      -8,   -4,    0,   12,   12,    0,   -4,   -8,  // rank 6
     -12,   -8,   -4,    8,    8,   -4,   -8,  -12,  // rank 5
     -12,   -8,   -4,   16,   16,   -4,   -8,  -12,  // rank 4
     -12,   -8,   -4,   10,   10,   -4,   -8,  -12,  // rank 3
     -12,   -8,   -4,    8,    8,   -4,   -8,  -12,  // rank 2
       0,    0,    0,    0,    0,    0,    0,    0,  // rank 1
}};

constexpr SquareTable kingOpening = toSquares(kingOpeningGrid);
constexpr SquareTable kingEndgame = toSquares(kingEndgameGrid);
constexpr SquareTable rookOpening = toSquares(rookOpeningGrid);
constexpr SquareTable bishopOpening = toSquares(bishopOpeningGrid);
constexpr SquareTable bishopEndgame = toSquares(bishopEndgameGrid);
constexpr SquareTable nightriderOpening = toSquares(nightriderOpeningGrid);
constexpr SquareTable nightriderEndgame = toSquares(nightriderEndgameGrid);
constexpr SquareTable nightriderOutpost = toSquares(nightriderOutpostGrid);
constexpr SquareTable pawnOpening = toSquares(pawnOpeningGrid);
static_assert(kingOpening[WHITE][G1] == 28 && kingOpening[BLACK][G8] == 28 && kingEndgame[WHITE][E4] == 32);
static_assert(nightriderOpening[WHITE][A8] == -120 && nightriderOpening[BLACK][A1] == -120);
static_assert(nightriderOutpost[WHITE][D6] == 20 && nightriderOutpost[BLACK][D3] == 20 &&
              nightriderOutpost[WHITE][D3] == 0);
static_assert(pawnOpening[WHITE][D4] == 16 && pawnOpening[BLACK][D5] == 16 && bishopOpening[WHITE][B2] == 3);

// Square colour: 1 on light squares (b1, a2, ...), 0 on dark ones and off the board.
constexpr std::array<int, NUM_SQUARES> makeSquareColour() {
    std::array<int, NUM_SQUARES> t{};
    for (int sq = 0; sq < NUM_SQUARES; ++sq) t[sq] = fileOf[sq] < 0 ? 0 : (fileOf[sq] + rankOf[sq]) & 1;
    return t;
}
constexpr std::array<int, NUM_SQUARES> squareColour = makeSquareColour();

constexpr int undevelopedPenalty[5] = {0, 5, 8, 12, 18};

// Passed-pawn tables by side code and rank index.
constexpr int passedOpening[2][8] = {{0, 50, 30, 20, 10, 0, 0, 0}, {0, 0, 0, 10, 20, 30, 50, 0}};
constexpr int passedEndgame[2][8] = {{0, 75, 60, 45, 30, 15, 5, 0}, {0, 5, 15, 30, 45, 60, 75, 0}};

// King-distance tables with the shift right by 2 of every lookup already applied.
constexpr int kingDistanceOpeningRaw[8] = {0, 150, 100, 50, 25, 10, 5, 0};
constexpr int kingDistanceEndgameRaw[8] = {0, 200, 150, 80, 40, 25, 10, 0};
constexpr std::array<int, 8> shifted(const int (&raw)[8]) {
    std::array<int, 8> t{};
    for (int i = 0; i < 8; ++i) t[i] = raw[i] >> 2;
    return t;
}
constexpr std::array<int, 8> kingDistanceOpening = shifted(kingDistanceOpeningRaw);
constexpr std::array<int, 8> kingDistanceEndgame = shifted(kingDistanceEndgameRaw);
static_assert(kingDistanceOpening == std::array<int, 8>{0, 37, 25, 12, 6, 2, 1, 0});
static_assert(kingDistanceEndgame == std::array<int, 8>{0, 50, 37, 20, 10, 6, 2, 0});

constexpr int shelterPenalty[8] = {0, 0, 10, 20, 26, 31, 35, 38};
// Pawn storm by side code, indexed by the storming colour's rearmost rank.
constexpr int stormBonus[2][8] = {{0, 20, 15, 10, 5, 0, -5, 0}, {0, -5, 0, 5, 10, 15, 20, 0}};

// ---------------------------------------------------------------------------------
// What the pawns alone decide
// ---------------------------------------------------------------------------------

// Everything that depends on the pawns of both colours and on nothing else (but the
// PawnStructure weight), so that it can be kept in the pawn table by the pawns' key.
// Pawn-file tables are indexed by file + 1, so files -1 and 8 are entries 0 and 9.
struct PawnInfo {
    uint64_t key;
    int32_t filled;       // 0: never written since the last clearing
    int32_t op[2];        // by side code: every pawn's material, table entry and
    int32_t eg[2];        //   weighted structure terms
    int8_t fileCount[2][10];  // pawns per file
    int8_t rear[2][10];   // rearmost pawn rank per file: white lowest (7 if none), black highest (0 if none)
    uint8_t rankSet[2];   // bit r: the colour has a pawn on rank index r
    uint8_t count[2];
    uint8_t passedCount[2];
    uint8_t passed[2][8]; // squares of the passed pawns; a side has at most 8 pawns
};

inline int weighted(int term, int weight) { return term * weight / 128; }

template <int S>
void pawnStructureTerms(PawnInfo& pi, int sq, int weight) {
    constexpr int T = S ^ 1;
    constexpr bool white = S == WHITE;
    const int r = rankOf[sq], fi = fileOf[sq] + 1;
    const int8_t* ownRear = pi.rear[S];
    const int8_t* enemyRear = pi.rear[T];

    pi.op[S] += PAWN_MATERIAL + pawnOpening[S][sq];
    pi.eg[S] += PAWN_MATERIAL;

    int so = 0, se = 0;
    if (pi.fileCount[S][fi] > 1) {
        so = -4;
        se = -8;
    }
    const bool weak = white ? (r < ownRear[fi - 1] && r < ownRear[fi + 1])
                            : (r > ownRear[fi - 1] && r > ownRear[fi + 1]);
    if (weak) {
        const bool advanced = white ? r >= 2 : r <= 5;
        const bool isolated = pi.fileCount[S][fi - 1] == 0 && pi.fileCount[S][fi + 1] == 0;
        if (advanced) {
            so -= 10;
            se -= 20;
        }
        if (isolated && advanced) {
            so -= 10;
            se -= 20;
        }
        if (pi.fileCount[T][fi] == 0) so -= isolated ? 20 : 10;
    }
    pi.op[S] += weighted(so, weight);
    pi.eg[S] += weighted(se, weight);

    const bool passed = white ? (r >= enemyRear[fi - 1] && r > enemyRear[fi] && r >= enemyRear[fi + 1])
                              : (r <= enemyRear[fi - 1] && r < enemyRear[fi] && r <= enemyRear[fi + 1]);
    if (passed) pi.passed[S][pi.passedCount[S]++] = static_cast<uint8_t>(sq);
}

// Fills `pi` from the board, key and filled mark aside.
void computePawns(PawnInfo& pi, int weight) {
    for (int s = 0; s < 2; ++s) {
        pi.op[s] = pi.eg[s] = 0;
        pi.rankSet[s] = pi.count[s] = pi.passedCount[s] = 0;
    }
    for (int x = 0; x < 10; ++x) {
        pi.fileCount[0][x] = pi.fileCount[1][x] = 0;
        pi.rear[WHITE][x] = 7;
        pi.rear[BLACK][x] = 0;
    }
    // The tables first, then each pawn's terms, which read them.
    for (int s = 0; s < 2; ++s) {
        for (uint64_t set = pos.pieceSet[s == WHITE ? wP : bP]; set; set &= set - 1) {
            const int sq = squareOfBit[std::countr_zero(set)];
            const int fi = fileOf[sq] + 1, r = rankOf[sq];
            ++pi.count[s];
            ++pi.fileCount[s][fi];
            if (s == WHITE ? r < pi.rear[s][fi] : r > pi.rear[s][fi]) pi.rear[s][fi] = static_cast<int8_t>(r);
            pi.rankSet[s] |= static_cast<uint8_t>(1 << r);
        }
    }
    for (uint64_t set = pos.pieceSet[wP]; set; set &= set - 1)
        pawnStructureTerms<WHITE>(pi, squareOfBit[std::countr_zero(set)], weight);
    for (uint64_t set = pos.pieceSet[bP]; set; set &= set - 1)
        pawnStructureTerms<BLACK>(pi, squareOfBit[std::countr_zero(set)], weight);
}

// ---------------------------------------------------------------------------------
// Working data of one call
// ---------------------------------------------------------------------------------

struct Work {
    int op[2];            // opening accumulators by side code
    int eg[2];            // endgame accumulators by side code
    int bishopSq[2];      // square of the last bishop met
    int passedPawn, kingSafety;
    uint64_t occupied;    // the position's occupied set
    MenCount counts;
    const PawnInfo* pawns;
};

inline bool isEmpty(int sq) { return pos.board[sq].colour == EMPTY; }

inline int dist(int a, int b) { return squareDistance[a][b]; }

// Mobility: the empty squares a slider reaches along one line, up to the first man or
// the edge. The position's 8x8 set of occupied squares finds the first man of a line at
// once: a ray is the set of squares from a square
// (itself excluded) to the edge. Along an "up" ray the indices (rank * 8 + file) grow by
// a fixed step, so its first man is its lowest occupied square, and the count is the
// number of steps to it, less one; along a "down" ray it is the highest.
constexpr int index64(int sq) { return bitIndex[sq]; }

struct Ray {
    uint64_t squares;
    int length;  // the count when no man stands on the ray
};
// The four up directions on the mailbox (+1, +12, +13, +11).
constexpr int UP_STEPS[4] = {1, 12, 13, 11};
// Steps between two squares of one line: the greater of the file and rank distances.
using StepTable = std::array<std::array<uint8_t, 64>, 64>;
constexpr StepTable makeStepsBetween() {
    StepTable t{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            const int df = a % 8 > b % 8 ? a % 8 - b % 8 : b % 8 - a % 8;
            const int dr = a / 8 > b / 8 ? a / 8 - b / 8 : b / 8 - a / 8;
            t[a][b] = static_cast<uint8_t>(df > dr ? df : dr);
        }
    return t;
}
constexpr StepTable stepsBetween = makeStepsBetween();  // 4 kB
struct Rays {
    Ray up[64][4], down[64][4];
};
constexpr Ray rayFrom(int sq, int step) {
    Ray r{0, 0};
    for (int t = sq + step; fileOf[t] >= 0; t += step) {
        r.squares |= 1ULL << index64(t);
        ++r.length;
    }
    return r;
}
constexpr Rays makeRays() {
    Rays r{};
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        if (fileOf[sq] < 0) continue;
        for (int k = 0; k < 4; ++k) {
            r.up[index64(sq)][k] = rayFrom(sq, UP_STEPS[k]);
            r.down[index64(sq)][k] = rayFrom(sq, -UP_STEPS[k]);
        }
    }
    return r;
}
constexpr Rays rays = makeRays();  // 8 kB
static_assert(rays.up[0][1].squares == 0x0101010101010100ULL && rays.down[63][2].squares == 0x0040201008040201ULL);
static_assert(rays.up[0][2].length == 7 && rays.down[63][0].length == 7 && rays.up[7][0].length == 0);

template <int K>
inline int upMobility(int i, uint64_t occupied) {
    const Ray& r = rays.up[i][K];
    const uint64_t men = r.squares & occupied;
    return men ? stepsBetween[i][std::countr_zero(men)] - 1 : r.length;
}
template <int K>
inline int downMobility(int i, uint64_t occupied) {
    const Ray& r = rays.down[i][K];
    const uint64_t men = r.squares & occupied;
    return men ? stepsBetween[i][63 - std::countl_zero(men)] - 1 : r.length;
}
inline int straightMobility(int i, uint64_t occupied) {
    return upMobility<0>(i, occupied) + upMobility<1>(i, occupied) + downMobility<0>(i, occupied) +
           downMobility<1>(i, occupied);
}
inline int diagonalMobility(int i, uint64_t occupied) {
    return upMobility<2>(i, occupied) + upMobility<3>(i, occupied) + downMobility<2>(i, occupied) +
           downMobility<3>(i, occupied);
}

// ---------------------------------------------------------------------------------
// Passed pawns: their worth depends on the kings, the square ahead and the pieces
// ---------------------------------------------------------------------------------

template <int S>
inline void passedPawnTerms(Work& w, int sq) {
    constexpr int T = S ^ 1;
    constexpr bool white = S == WHITE;
    constexpr int ownPawn = white ? wP : bP;
    const int r = rankOf[sq];
    const int op0 = passedOpening[S][r], eg0 = passedEndgame[S][r];
    int op = op0, eg = eg0;
    if (!isEmpty(sq + (white ? 12 : -12))) {
        op = op0 >> 1;
        eg = eg0 >> 1;
    }
    const Cell* b = pos.board;
    const int support = (op0 >> 2) + (eg0 >> 1);
    if (b[sq + 1].piece == ownPawn || b[sq + (white ? -11 : 13)].piece == ownPawn) op += support;
    if (b[sq - 1].piece == ownPawn || b[sq + (white ? -13 : 11)].piece == ownPawn) op += support;
    const int ownKing = pos.kingSq[S], enemyKing = pos.kingSq[T];
    const int dOwn = dist(ownKing, sq), dEnemy = dist(enemyKing, sq);
    op += kingDistanceOpening[dOwn] - kingDistanceOpening[dEnemy];
    eg += kingDistanceEndgame[dOwn] - kingDistanceEndgame[dEnemy];
    if (w.counts.pieces[T] == 0) {
        const int promotion = square(fileOf[sq], white ? 7 : 0);
        if (dist(enemyKing, promotion) > dist(sq, promotion)) eg += 800;
    }
    w.op[S] += weighted(op, w.passedPawn);
    w.eg[S] += weighted(eg, w.passedPawn);
}

// ---------------------------------------------------------------------------------
// Pieces
// ---------------------------------------------------------------------------------

template <int S>
inline void nightriderTerms(Work& w, int sq) {
    constexpr int T = S ^ 1;
    w.op[S] += NIGHTRIDER_MATERIAL + nightriderOpening[S][sq];
    w.eg[S] += NIGHTRIDER_MATERIAL + nightriderEndgame[S][sq];

    int outpost = nightriderOutpost[S][sq];
    if (outpost) {
        const int r = rankOf[sq], fi = fileOf[sq] + 1;
        const int8_t* enemyRear = w.pawns->rear[T];
        const bool noPawnAttack = S == WHITE ? (r >= enemyRear[fi - 1] && r >= enemyRear[fi + 1])
                                             : (r <= enemyRear[fi - 1] && r <= enemyRear[fi + 1]);
        const int enemyBishops = w.counts.bishops[T];
        if (noPawnAttack && w.counts.nightriders[T] == 0 &&
            (enemyBishops >= 2 ||
             (enemyBishops == 1 && squareColour[w.bishopSq[T]] == squareColour[sq])))
            outpost >>= 2;
        w.op[S] += outpost;
    }

    int m = 0;
    for (int leap : riderLeaps) m += isEmpty(sq + leap);
    w.op[S] += m;
}

template <int S>
inline void bishopTerms(Work& w, int sq) {
    w.op[S] += BISHOP_MATERIAL + bishopOpening[S][sq];
    w.eg[S] += BISHOP_MATERIAL + bishopEndgame[S][sq];
    const int m = diagonalMobility(index64(sq), w.occupied);
    w.op[S] += m;
    w.eg[S] += 2 * m;
}

// A rook or queen of side S on the seventh rank (white: rank index 6 with a black pawn
// on it or the black king on rank 8; black mirrored).
template <int S>
inline bool onSeventh(const Work& w, int sq) {
    if constexpr (S == WHITE)
        return rankOf[sq] == 6 && ((w.pawns->rankSet[BLACK] & (1 << 6)) || rankOf[pos.kingSq[BLACK]] == 7);
    else
        return rankOf[sq] == 1 && ((w.pawns->rankSet[WHITE] & (1 << 1)) || rankOf[pos.kingSq[WHITE]] == 0);
}

template <int S>
inline void rookTerms(Work& w, int sq) {
    constexpr int T = S ^ 1;
    w.op[S] += ROOK_MATERIAL + rookOpening[S][sq];

    const int king = pos.kingSq[S];
    if constexpr (S == WHITE) {
        if (((sq == G1 || sq == H1) && (king == F1 || king == G1)) ||
            ((sq == A1 || sq == B1) && (king == B1 || king == C1)))
            w.op[S] -= 70;
    } else {
        if (((sq == G8 || sq == H8) && (king == F8 || king == G8)) ||
            ((sq == A8 || sq == B8) && (king == B8 || king == C8)))
            w.op[S] -= 70;
    }

    const int m = straightMobility(index64(sq), w.occupied);
    w.eg[S] += ROOK_MATERIAL + 2 * m;

    const int f = fileOf[sq], fi = f + 1;
    if (w.pawns->fileCount[S][fi] == 0) {
        w.op[S] += 8;
        w.eg[S] += 15;
        if (w.pawns->fileCount[T][fi] == 0) {
            w.op[S] += 5;
            w.eg[S] += 10;
        }
        const int enemyKingFile = fileOf[pos.kingSq[T]];
        if (f - enemyKingFile <= 1) w.op[S] += 8;  // signed: every file left of the king counts
        if (f == enemyKingFile) w.op[S] += 8;
    }

    if (onSeventh<S>(w, sq)) {
        w.op[S] += 10;
        w.eg[S] += 20;
    }
}

template <int S>
inline void queenTerms(Work& w, int sq) {
    w.op[S] += QUEEN_MATERIAL;
    const int i = index64(sq);
    const int m = diagonalMobility(i, w.occupied) + straightMobility(i, w.occupied);
    w.eg[S] += QUEEN_MATERIAL + 2 * m;
    if (onSeventh<S>(w, sq)) {
        w.op[S] += 5;
        w.eg[S] += 10;
    }
}

// ---------------------------------------------------------------------------------
// King
// ---------------------------------------------------------------------------------

template <int S>
inline void kingTerms(Work& w) {
    constexpr int T = S ^ 1;
    const int sq = pos.kingSq[S];
    w.op[S] += kingOpening[S][sq];
    w.eg[S] += kingEndgame[S][sq];

    const MenCount& c = w.counts;
    if (c.queens[T] < 1 || c.rooks[T] + c.bishops[T] + c.nightriders[T] <= 1) return;

    const PawnInfo& pi = *w.pawns;
    const int f = fileOf[sq], r = rankOf[sq], fi = f + 1;
    int shelter = 0;
    if (pos.castleFlags & (S == WHITE ? CASTLE_WK | CASTLE_WQ : CASTLE_BK | CASTLE_BQ)) {
        shelter = -25;
        if (pi.fileCount[S][fi] == 0) shelter -= 10;
        if (pi.fileCount[T][fi] == 0) shelter -= 10;
    } else {
        const int lo = f > 0 ? fi - 1 : fi, hi = f < 7 ? fi + 1 : fi;
        for (int x = lo; x <= hi; ++x) {
            const int rear = pi.rear[S][x];
            if constexpr (S == WHITE)
                shelter -= (pi.fileCount[S][x] == 0 || rear <= r) ? 35 : shelterPenalty[rear - r];
            else
                shelter -= (pi.fileCount[S][x] > 0 && rear < r) ? shelterPenalty[r - rear] : 35;
        }
    }
    w.op[S] += weighted(shelter, w.kingSafety);
}

// Pawn storm of side S against the enemy king's file (the caller checks the distance
// of the kings' files).
template <int S>
inline void stormTerms(Work& w) {
    constexpr int T = S ^ 1;
    const int fi = fileOf[pos.kingSq[T]] + 1;
    const int8_t* rear = w.pawns->rear[S];
    const int8_t* count = w.pawns->fileCount[S];
    int t = stormBonus[S][rear[fi - 1]] + stormBonus[S][rear[fi]] + stormBonus[S][rear[fi + 1]];
    if (count[fi] == 0) t += 15;
    if (count[fi - 1] == 0) t += 12;
    if (count[fi + 1] == 0) t += 12;
    w.op[S] += t;
}

// Runs `f` on the square of every man of code `piece`.
template <typename F>
inline void forEach(int piece, F f) {
    for (uint64_t set = pos.pieceSet[piece]; set; set &= set - 1) f(squareOfBit[std::countr_zero(set)]);
}

inline int menOf(int piece) {
    int n = 0;
    for (uint64_t set = pos.pieceSet[piece]; set; set &= set - 1) ++n;
    return n;
}

// ---------------------------------------------------------------------------------
// The evaluation of the position with its pawn terms at hand
// ---------------------------------------------------------------------------------

int evaluateWith(const PawnInfo& pi, const EvalWeights& weights) {
    Work w;
    w.pawns = &pi;
    w.passedPawn = weights.PassedPawn;
    w.kingSafety = weights.KingSafety;
    w.bishopSq[0] = w.bishopSq[1] = 0;

    // The men by kind from the position's piece sets. With one bishop its square is the
    // bishop square kept for its colour.
    const Cell* b = pos.board;
    w.occupied = pos.occupied;
    MenCount& c = w.counts;
    for (int s = 0; s < 2; ++s) {
        const int colourOffset = s == WHITE ? 0 : 1;
        c.pawns[s] = pi.count[s];
        c.nightriders[s] = menOf(wN + colourOffset);
        c.bishops[s] = menOf(wB + colourOffset);
        c.rooks[s] = menOf(wR + colourOffset);
        c.queens[s] = menOf(wQ + colourOffset);
        c.pieces[s] = c.nightriders[s] + c.bishops[s] + c.rooks[s] + c.queens[s];
        const uint64_t bishops = pos.pieceSet[wB + colourOffset];
        if (bishops) w.bishopSq[s] = squareOfBit[std::countr_zero(bishops)];
    }

    // A pawnless dead draw scores 0.
    if (c.pawns[WHITE] == 0 && c.pawns[BLACK] == 0 && materialCanWin(c) == 0) return 0;

    // Second pass: every man's terms.
    for (int s = 0; s < 2; ++s) {
        w.op[s] = pi.op[s];
        w.eg[s] = pi.eg[s];
    }
    for (int k = 0; k < pi.passedCount[WHITE]; ++k) passedPawnTerms<WHITE>(w, pi.passed[WHITE][k]);
    for (int k = 0; k < pi.passedCount[BLACK]; ++k) passedPawnTerms<BLACK>(w, pi.passed[BLACK][k]);
    forEach(wN, [&](int sq) { nightriderTerms<WHITE>(w, sq); });
    forEach(bN, [&](int sq) { nightriderTerms<BLACK>(w, sq); });
    forEach(wB, [&](int sq) { bishopTerms<WHITE>(w, sq); });
    forEach(bB, [&](int sq) { bishopTerms<BLACK>(w, sq); });
    forEach(wR, [&](int sq) { rookTerms<WHITE>(w, sq); });
    forEach(bR, [&](int sq) { rookTerms<BLACK>(w, sq); });
    forEach(wQ, [&](int sq) { queenTerms<WHITE>(w, sq); });
    forEach(bQ, [&](int sq) { queenTerms<BLACK>(w, sq); });
    kingTerms<WHITE>(w);
    kingTerms<BLACK>(w);

    // Undeveloped minors.
    const int whiteHome = (b[B1].piece == wN) + (b[C1].piece == wB) + (b[F1].piece == wB) + (b[G1].piece == wN);
    const int blackHome = (b[B8].piece == bN) + (b[C8].piece == bB) + (b[F8].piece == bB) + (b[G8].piece == bN);
    w.op[WHITE] -= undevelopedPenalty[whiteHome];
    w.op[BLACK] -= undevelopedPenalty[blackHome];

    // Blocked centre pawns.
    if (b[D2].piece == wP && !isEmpty(D3)) w.op[WHITE] -= 40;
    if (b[E2].piece == wP && !isEmpty(E3)) w.op[WHITE] -= 40;
    if (b[D7].piece == bP && !isEmpty(D6)) w.op[BLACK] -= 40;
    if (b[E7].piece == bP && !isEmpty(E6)) w.op[BLACK] -= 40;

    // Bishop pair.
    for (int s = 0; s < 2; ++s)
        if (c.bishops[s] == 2) {
            w.op[s] += 50;
            w.eg[s] += 50;
        }

    // Pawn storm when the kings stand more than two files apart.
    const int fileGap = fileOf[pos.kingSq[WHITE]] - fileOf[pos.kingSq[BLACK]];
    if (fileGap > 2 || fileGap < -2) {
        stormTerms<WHITE>(w);
        stormTerms<BLACK>(w);
    }

    // Blend.
    const int O = w.op[WHITE] - w.op[BLACK];
    const int E = w.eg[WHITE] - w.eg[BLACK];
    int phase = 24 - (c.nightriders[0] + c.nightriders[1] + c.bishops[0] + c.bishops[1]) -
                2 * (c.rooks[0] + c.rooks[1]) - 4 * (c.queens[0] + c.queens[1]);
    if (phase < 0) phase = 0;
    const int p = (256 * phase + 12) / 24;
    const int score = std::clamp((O * (256 - p) + E * p) / 256, -MAX_EVAL, MAX_EVAL);
    return pos.side == WHITE ? score : -score;
}

// ---------------------------------------------------------------------------------
// The caches
// ---------------------------------------------------------------------------------

// The search evaluates the same position many times over (transposed capture
// sequences, null-move children), and the same pawns far more often, so results are
// kept by the full position key and pawn terms by the pawns' key. An entry answers only
// for the key it holds, and only for the weights it was computed with: both tables are
// emptied whenever a weight differs from those of the last call, whoever changed it.
struct EvalCacheEntry {
    uint64_t key;
    int32_t score;
    int32_t filled;  // 0: never written since the last clearing
};
constexpr int EVAL_CACHE_ENTRIES = 1 << 12;  // 16 bytes each: 64 kB
constexpr int PAWN_TABLE_ENTRIES = 1 << 13;  // 96 bytes each: 768 kB
static_assert(sizeof(EvalCacheEntry) == 16 && sizeof(PawnInfo) == 96);

EvalCacheEntry evalCache[EVAL_CACHE_ENTRIES];
PawnInfo pawnTable[PAWN_TABLE_ENTRIES];
EvalWeights cachedWeights;  // the weights every filled entry was computed with

bool sameWeights(const EvalWeights& a, const EvalWeights& b) {
    return a.KingSafety == b.KingSafety && a.PassedPawn == b.PassedPawn && a.PawnStructure == b.PawnStructure;
}

const PawnInfo& pawnEntry() {
    const uint64_t key = pos.pawnKey;
    PawnInfo& pi = pawnTable[key & (PAWN_TABLE_ENTRIES - 1)];
    if (pi.filled && pi.key == key) return pi;
    computePawns(pi, cachedWeights.PawnStructure);
    pi.key = key;
    pi.filled = 1;
    return pi;
}

}  // namespace

void clearEvalCache() {
    for (EvalCacheEntry& e : evalCache) e = EvalCacheEntry{};
    for (PawnInfo& e : pawnTable) e.filled = 0;
}

int evaluateUncached() {
    PawnInfo pi;
    computePawns(pi, evalWeights.PawnStructure);
    return evaluateWith(pi, evalWeights);
}

int evaluate() {
    if (!sameWeights(evalWeights, cachedWeights)) {
        clearEvalCache();
        cachedWeights = evalWeights;
    }
    const uint64_t key = pos.hashkey;
    EvalCacheEntry& e = evalCache[key & (EVAL_CACHE_ENTRIES - 1)];
    if (e.filled && e.key == key) return e.score;
    const int score = evaluateWith(pawnEntry(), cachedWeights);
    e = EvalCacheEntry{key, score, 1};
    return score;
}
