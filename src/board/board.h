// SPDX-License-Identifier: GPL-3.0-or-later
// The one position of the engine: a 12x12 mailbox with a two-square border, so that
// every king step and nightrider leap from a playing square lands inside the array and
// a ride simply stops at the first border cell. Everything here is global with static
// storage; positions are never copied, the search walks the tree by making and taking
// back moves on this single record.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

// ---------------------------------------------------------------------------------
// Piece, colour and side codes
// ---------------------------------------------------------------------------------

// Piece codes: White's are odd, Black's even. There is no plain knight; codes 3 and 4
// are nightriders.
enum PieceCode : int {
    OFFBOARD = 0,
    wP = 1, bP = 2,
    wN = 3, bN = 4,
    wB = 5, bB = 6,
    wR = 7, bR = 8,
    wQ = 9, bQ = 10,
    wK = 11, bK = 12,
    EMPTY = 13,
};

// Colour codes held in a cell. An empty playing square holds {EMPTY, EMPTY}.
constexpr int BORDER_COLOUR = 0;
constexpr int WHITE_COLOUR = 1;
constexpr int BLACK_COLOUR = 2;

// Side codes: `side` is 1 when White moves. Per-side arrays index Black at 0.
constexpr int BLACK = 0;
constexpr int WHITE = 1;

constexpr int colourOf(int side) { return 2 - side; }
constexpr int opponent(int side) { return side ^ 1; }

// ---------------------------------------------------------------------------------
// Squares
// ---------------------------------------------------------------------------------

constexpr int NUM_SQUARES = 144;

constexpr int square(int file, int rank) { return 26 + file + 12 * rank; }

// One step on the 12-wide board; north is toward rank 8, east toward the h-file.
constexpr int NORTH = 12, SOUTH = -12, EAST = 1, WEST = -1;
constexpr int NORTH_EAST = 13, NORTH_WEST = 11, SOUTH_EAST = -11, SOUTH_WEST = -13;
// A pawn's step forward for side code `side`.
constexpr int pawnStep(int side) { return side ? NORTH : SOUTH; }

// Whether the first four characters are a file letter, a rank digit, a file letter and
// a rank digit. A shorter text fails at its NUL, so nothing past it is read.
constexpr bool wellFormedMoveText(const char* t) {
    auto isFile = [](char c) { return c >= 'a' && c <= 'h'; };
    auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    return isFile(t[0]) && isRank(t[1]) && isFile(t[2]) && isRank(t[3]);
}

enum SquareName : int {
    A1 = 26, B1, C1, D1, E1, F1, G1, H1,
    A2 = 38, B2, C2, D2, E2, F2, G2, H2,
    A3 = 50, B3, C3, D3, E3, F3, G3, H3,
    A4 = 62, B4, C4, D4, E4, F4, G4, H4,
    A5 = 74, B5, C5, D5, E5, F5, G5, H5,
    A6 = 86, B6, C6, D6, E6, F6, G6, H6,
    A7 = 98, B7, C7, D7, E7, F7, G7, H7,
    A8 = 110, B8, C8, D8, E8, F8, G8, H8,
};

namespace detail {
constexpr bool onBoard(int sq) {
    int row = sq / 12, col = sq % 12;
    return row >= 2 && row <= 9 && col >= 2 && col <= 9;
}
constexpr std::array<int, NUM_SQUARES> makeFileOf() {
    std::array<int, NUM_SQUARES> t{};
    for (int sq = 0; sq < NUM_SQUARES; ++sq) t[sq] = onBoard(sq) ? sq % 12 - 2 : -1;
    return t;
}
constexpr std::array<int, NUM_SQUARES> makeRankOf() {
    std::array<int, NUM_SQUARES> t{};
    for (int sq = 0; sq < NUM_SQUARES; ++sq) t[sq] = onBoard(sq) ? sq / 12 - 2 : -1;
    return t;
}
constexpr std::array<int, NUM_SQUARES> makeFlipSquare() {
    std::array<int, NUM_SQUARES> t{};
    for (int sq = 0; sq < NUM_SQUARES; ++sq) t[sq] = 12 * (11 - sq / 12) + sq % 12;
    return t;
}
constexpr std::array<int, 64> makeFenSquare() {
    std::array<int, 64> t{};
    for (int i = 0; i < 64; ++i) t[i] = 110 + i % 8 - 12 * (i / 8);
    return t;
}
}  // namespace detail

inline constexpr std::array<int, NUM_SQUARES> fileOf = detail::makeFileOf();      // -1 off the board
inline constexpr std::array<int, NUM_SQUARES> rankOf = detail::makeRankOf();      // 0 = rank 1; -1 off
inline constexpr std::array<int, NUM_SQUARES> flipSquare = detail::makeFlipSquare();
inline constexpr std::array<int, 64> fenSquare = detail::makeFenSquare();         // a8, b8, .., h1

// Filled once at start-up (fillCastleMask, fillSquareDistance).
extern int castleMask[NUM_SQUARES];
extern int squareDistance[NUM_SQUARES][NUM_SQUARES];
void fillCastleMask();
void fillSquareDistance();

// Steps and leaps on the 12-wide board, in generation order: the order of the
// generators decides the order of moves and so every node count of the search.
inline constexpr int riderLeaps[8] = {14, 10, 25, 23, -14, -10, -25, -23};
inline constexpr int diagonalSteps[4] = {NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST};
inline constexpr int straightSteps[4] = {NORTH, SOUTH, EAST, WEST};
inline constexpr int queenSteps[8] = {NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST, NORTH, SOUTH, EAST, WEST};
inline constexpr int kingSteps[8] = {EAST, NORTH, NORTH_WEST, NORTH_EAST, WEST, SOUTH, SOUTH_EAST, SOUTH_WEST};

// An 8x8 set of squares beside the mailbox, bit rank * 8 + file: `occupied` holds the
// square of every man, so that the first man along a line is found without walking it.
// A ray is the set of squares along one step from a square (itself excluded) to the edge;
// a positive step raises the bit index, so the first man is the lowest bit of the ray's
// men for a positive step and the highest for a negative one.
namespace detail {
constexpr std::array<int, NUM_SQUARES> makeBitIndex() {
    std::array<int, NUM_SQUARES> t{};
    for (int sq = 0; sq < NUM_SQUARES; ++sq) t[sq] = onBoard(sq) ? 8 * (sq / 12 - 2) + sq % 12 - 2 : 0;
    return t;
}
constexpr std::array<int, 64> makeSquareOfBit() {
    std::array<int, 64> t{};
    for (int i = 0; i < 64; ++i) t[i] = 26 + i % 8 + 12 * (i / 8);
    return t;
}
}  // namespace detail
inline constexpr std::array<int, NUM_SQUARES> bitIndex = detail::makeBitIndex();  // 0 off the board
inline constexpr std::array<int, 64> squareOfBit = detail::makeSquareOfBit();
constexpr uint64_t squareBit(int sq) { return 1ULL << bitIndex[sq]; }

// Every step a man rides along: the eight leaps, the diagonals and the orthogonals.
inline constexpr int raySteps[16] = {14,         10,         25,         23,         -14,   -10,   -25,  -23,
                                     NORTH_EAST, NORTH_WEST, SOUTH_WEST, SOUTH_EAST, NORTH, SOUTH, EAST, WEST};
namespace detail {
constexpr std::array<int, 51> makeRayOfStep() {
    std::array<int, 51> t{};
    for (int k = 0; k < 16; ++k) t[raySteps[k] + 25] = k;
    return t;
}
constexpr std::array<std::array<uint64_t, 16>, 64> makeRays() {
    std::array<std::array<uint64_t, 16>, 64> t{};
    for (int i = 0; i < 64; ++i)
        for (int k = 0; k < 16; ++k)
            for (int sq = 26 + i % 8 + 12 * (i / 8) + raySteps[k]; onBoard(sq); sq += raySteps[k])
                t[i][k] |= 1ULL << (8 * (sq / 12 - 2) + sq % 12 - 2);
    return t;
}
}  // namespace detail
inline constexpr std::array<int, 51> rayOfStep = detail::makeRayOfStep();  // [step + 25]
inline constexpr std::array<std::array<uint64_t, 16>, 64> rays = detail::makeRays();  // 8 kB, [bit][ray]

// Material of the men as a FEN set-up counts it for `material` (the evaluation uses the
// same figures); a promotion gains the new man's value less the pawn's.
constexpr int PAWN_MATERIAL = 90;
constexpr int NIGHTRIDER_MATERIAL = 630;
constexpr int BISHOP_MATERIAL = 325;
constexpr int ROOK_MATERIAL = 500;
constexpr int QUEEN_MATERIAL = 900;

// Ordering values of captured and capturing men (not the evaluation's material).
inline constexpr int pieceValue[14] = {0, 100, 100, 600, 600, 300, 300, 500, 500, 900, 900, 10000, 10000, 0};

// Castling rights in `castleFlags`.
constexpr int CASTLE_WK = 8, CASTLE_WQ = 4, CASTLE_BK = 2, CASTLE_BQ = 1;
constexpr int CASTLE_ALL = CASTLE_WK | CASTLE_WQ | CASTLE_BK | CASTLE_BQ;

// ---------------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------------

// Packed: bits 0-7 to-square, bits 8-15 from-square, then flags. 0 is no move.
using Move = int32_t;

constexpr Move MF_CASTLE = 0x20000;
constexpr Move MF_DOUBLE = 0x40000;
constexpr Move MF_EP = 0x80000;           // always together with MF_CAPTURE
constexpr Move MF_CAPTURE = 0x100000;
constexpr Move MF_PROMOTE = 0x200000;     // never together with MF_CAPTURE
constexpr Move MF_PROMO_Q = 0x400000;
constexpr Move MF_PROMO_R = 0x800000;
constexpr Move MF_PROMO_B = 0x1000000;
constexpr Move MF_PROMO_N = 0x2000000;

constexpr int moveTo(Move m) { return m & 0xFF; }
constexpr int moveFrom(Move m) { return (m >> 8) & 0xFF; }
constexpr Move makeMoveCode(int from, int to, Move flags = 0) { return to | (from << 8) | flags; }
// Killers and the ordering pass compare squares only, never flags.
constexpr bool sameSquares(Move a, Move b) { return (a & 0xFFFF) == (b & 0xFFFF); }

struct MoveEntry {
    Move move;
    int score;
};

// ---------------------------------------------------------------------------------
// The position and the game record
// ---------------------------------------------------------------------------------

struct Cell {
    int colour;
    int piece;
};

constexpr int MOVE_STACK_SIZE = 9600;
constexpr int FIRST_MOVE_SIZE = 512;
constexpr int MAX_MEN = 32;
// No position has more pseudo-legal moves than this: 15 queens and a king of one side
// give 15 * 27 + 8 + 2.
constexpr int MAX_MOVES_PER_POSITION = 420;
constexpr int UNDO_LIST_SIZE = 1024;
// The deepest ply a search reaches: a node beyond it is evaluated, not searched.
constexpr int MAX_SEARCH_PLY = 31;
// The search adds at most this many records on top of the game record: plies
// 0..MAX_SEARCH_PLY each make one move, and one is kept to spare.
constexpr int SEARCH_RECORD_RESERVE = MAX_SEARCH_PLY + 2;
// A game move is accepted only while the record is below this, so that the deepest
// search path still fits in undoList.
constexpr int GAME_RECORD_LIMIT = UNDO_LIST_SIZE - SEARCH_RECORD_RESERVE;

struct Position {
    int pieceList[MAX_MEN + 1];   // slots 1..32; 0 marks a captured man's hole
    int pieceIndex[NUM_SQUARES];  // slot of the man on a square, 0 if none
    int pieceCount;               // slots in use; unchanged by moves
    int majors;                   // men other than pawns, kings included
    int castleFlags;
    int fifty;                    // plies since the last capture or pawn move
    int side;                     // 1 White, 0 Black
    int en_pas;                   // square passed over by the last double step, 0 if none
    int ply;                      // index into firstMove; distance from the root in a search
    int material[2];              // for the board display only
    uint64_t hashkey;
    uint64_t pawnKey;             // the pawns' share of the key: pieceKey of every pawn
    uint64_t occupied;            // squareBit of every man
    uint64_t pieceSet[14];        // squareBit of every man, by piece code
    MoveEntry moveStack[MOVE_STACK_SIZE];
    int firstMove[FIRST_MOVE_SIZE];
    Cell board[NUM_SQUARES];
    int kingSq[2];                // [0] black king, [1] white king
};

struct UndoRecord {
    Move move;
    int en_pas;
    uint64_t hashkey;
    uint64_t pawnKey;
    uint64_t occupied;
    Cell captured;      // {EMPTY, EMPTY} for quiet moves and en passant
    int castleFlags;
    int capturedSlot;   // pieceList slot of the removed man, 0 for quiet moves
    int fifty;
};

extern Position pos;
extern UndoRecord undoList[UNDO_LIST_SIZE];
extern int undoCount;
// Game plies no longer in undoList (see makeRoomForGameMove); 0 after a FEN set-up.
extern int droppedGamePlies;

// Called before a game move is made, so that a game of any length can be played: a
// record at GAME_RECORD_LIMIT drops its oldest entries. It keeps those since the last
// capture or pawn move, as no earlier position can stand again (at most half the record,
// for the rare game that goes on that long without one); earlier moves cannot be taken
// back then.
void makeRoomForGameMove();

// The square of the first man from `sq` (a playing square) along `step` (one of
// raySteps), or 0 when the line is empty up to the edge.
inline int firstMan(int sq, int step) {
    const uint64_t men = rays[bitIndex[sq]][rayOfStep[step + 25]] & pos.occupied;
    if (men == 0) return 0;
    return squareOfBit[step > 0 ? std::countr_zero(men) : 63 - std::countl_zero(men)];
}

// ---------------------------------------------------------------------------------
// Position keys: four tables cut from one 1872-value sequence, fixed at build time.
// Book files store positions by these keys, so the values must never change.
// ---------------------------------------------------------------------------------

namespace detail {
constexpr uint64_t mixKey(uint64_t z) {
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ULL;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return z;
}
constexpr uint64_t keyValue(int i) {
    switch (i) {
        case 0: return 0x6D5C8E71D8564C0EULL;
        case 1: return 0x2B2F4921F1C754FCULL;
        case 2: return 0xC06F0E9E226869A2ULL;
        case 3: return 0x5E4C3DB911FF8966ULL;
        case 15: return 0x2E0EE6C139EA8C27ULL;
        case 16: return 0xED219F0B230F413DULL;
        case 17: return 0x117445EE53315F7AULL;
        case 144: return 0xE5FBFDBE3B32E5F3ULL;
        case 170: return 0x471185DB190D1E6AULL;
        case 1871: return 0xBE43420E3108AE60ULL;
        default: return mixKey(static_cast<uint64_t>(i + 1) * 0x9E3779B97F4A7C15ULL);
    }
}
template <int Offset, int N>
constexpr std::array<uint64_t, N> keySlice() {
    std::array<uint64_t, N> t{};
    for (int i = 0; i < N; ++i) t[i] = keyValue(Offset + i);
    return t;
}
constexpr std::array<std::array<uint64_t, NUM_SQUARES>, 13> makePieceKeys() {
    std::array<std::array<uint64_t, NUM_SQUARES>, 13> t{};
    for (int c = 0; c < 13; ++c)
        for (int sq = 0; sq < NUM_SQUARES; ++sq) t[c][sq] = keyValue(NUM_SQUARES * c + sq);
    return t;
}
}  // namespace detail

constexpr int NUM_KEYS = 1872;
inline constexpr auto pieceKey = detail::makePieceKeys();              // [piece code][square]
inline constexpr auto epKey = detail::keySlice<0, NUM_SQUARES>();      // [en-passant square]
inline constexpr auto castleKey = detail::keySlice<0, 16>();           // [castleFlags]
inline constexpr auto sideKey = detail::keySlice<16, 2>();             // [side]

// The key of the current position computed from the board and state fields.
uint64_t keyFromScratch();
// The pawn key of the current position computed from the board.
uint64_t pawnKeyFromScratch();
// The occupied set of the current position computed from the board.
uint64_t occupiedFromScratch();
// The squares of the men of piece code `p` computed from the board.
uint64_t pieceSetFromScratch(int p);

// ---------------------------------------------------------------------------------
// Quiet-move ordering inputs read by the generators
// ---------------------------------------------------------------------------------

// Scores added to quiet moves, [from][to]: the search hands its history table to
// generateMoves, and the board keeps no table of its own.
using HistoryTable = int[NUM_SQUARES][NUM_SQUARES];
extern const std::array<std::array<int, NUM_SQUARES>, 13> orderPstMiddle;  // [piece code][square]
extern const std::array<std::array<int, NUM_SQUARES>, 13> orderPstEnd;

// ---------------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------------

// Men of each kind by side code, counted from the piece list.
struct MenCount {
    int pawns[2];
    int nightriders[2];
    int bishops[2];
    int rooks[2];
    int queens[2];
    int pieces[2];  // all men other than pawns and kings
};
MenCount countMen();

// 0 when the pieces other than pawns and kings are a dead draw.
int materialCanWin(const MenCount& c);

// Earlier occurrences of position `p` in its game record `list` (`count` records). The
// walk goes back two records at a time (the same side to move), no further than the last
// capture or pawn move, and stops once `enough` are found. `beforePath` counts those
// before index `pathStart` (a search passes its root's record count: the game before the
// root). The search's own positions and the global one share this walk.
struct Repetitions {
    int count = 0;
    int beforePath = 0;
};
inline Repetitions repetitions(const Position& p, const UndoRecord* list, int count, int pathStart, int enough) {
    Repetitions r;
    const int end = count - p.fifty;
    for (int i = count - 2; i >= 0 && i >= end; i -= 2) {
        if (list[i].hashkey != p.hashkey) continue;
        ++r.count;
        if (i < pathStart) ++r.beforePath;
        if (r.count >= enough) break;
    }
    return r;
}
inline Repetitions repetitions(int pathStart = 0, int enough = UNDO_LIST_SIZE) {
    return repetitions(pos, undoList, undoCount, pathStart, enough);
}

// Neither side can ever mate: bare kings, or one bishop or nightrider with no other man.
inline bool deadMaterial(const Position& p) {
    if (p.majors > 3) return false;  // majors counts the kings
    return !(p.pieceSet[wP] | p.pieceSet[bP] | p.pieceSet[wR] | p.pieceSet[bR] | p.pieceSet[wQ] | p.pieceSet[bQ]);
}
inline bool deadMaterial() { return deadMaterial(pos); }

// 1 when a man of side `by` attacks `sq`; what stands on `sq` itself is ignored.
int attacked(int sq, int by);
inline int inCheck(int s) { return attacked(pos.kingSq[s], opponent(s)); }

// Whether a man of side `by` attacks `sq` along the one line from `sq` through
// `through` (0 when the two squares share no such line): what a man leaving `through`
// can uncover.
int attackedThrough(int sq, int through, int by);

// Plays `m` for the side to move; returns 1 when the mover's king is attacked
// afterwards (the caller must then take the move back).
int makeMove(Move m);
// The same for a side to move whose king is not attacked before the move, with the
// same result: a move by another man than the king (en passant aside) can then expose
// the king only along the line through the square it leaves, and only that is looked at.
int makeMoveOutOfCheck(Move m);
void takeBack();

// Pseudo-legal moves of the side to move into this ply's part of moveStack. A quiet
// move's score adds its entry in `history`; without one, as for every caller that
// orders nothing, it adds 0.
void generateMoves(const HistoryTable& history);
void generateMoves();
void generateCaptures();
void pushMove(Move m);
void addPawnCapture(int from, int to);
void addSlide(int from, int first, int enemy);
void addSlideCapture(int from, int first, int enemy);
void addKingStep(int from, int to, int enemy);

// Leaf paths of legal moves to `depth` plies (depth >= 1).
uint64_t perft(int depth);
