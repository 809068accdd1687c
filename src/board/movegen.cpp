// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/board.h"

namespace {

// Fills the current ply's part of moveStack with pseudo-legal moves; whether the mover's king is
// left attacked shows only when a move is played. One walk over the piece list serves both
// generators, with a template flag that switches the quiet moves on. The helpers for pawns, riders
// and kings all end in pushMove, which scores and stores the move. The history pointer leaves the
// zeros here only while a generateMoves call with a table runs.
constexpr HistoryTable noHistory{};
// The table of the generation under way; pushMove reads it for quiet moves.
const HistoryTable* history = &noHistory;

constexpr Move promotionFlags[4] = {MF_PROMOTE | MF_PROMO_Q, MF_PROMOTE | MF_PROMO_R,
                                    MF_PROMOTE | MF_PROMO_B, MF_PROMOTE | MF_PROMO_N};

constexpr bool onLastRank(int sq) { return sq > H7 || sq < A2; }

void pushPromotions(int from, int to) {
    for (Move flags : promotionFlags) pushMove(makeMoveCode(from, to, flags));
}

struct CastlingRule {
    int right, king, kingTo, rookSq, rook;
    // 0 is padding: the short side needs two empty squares, the long side three. The b-file square
    // must be empty but may be attacked, so it is missing from mustBeSafe.
    int mustBeEmpty[3];
    int mustBeSafe[3];  // tested in this order, the first attacked square ends the test
};

constexpr CastlingRule castlingRules[2][2] = {
    {{CASTLE_BK, E8, G8, H8, bR, {F8, G8, 0}, {F8, E8, G8}},
     {CASTLE_BQ, E8, C8, A8, bR, {D8, C8, B8}, {D8, E8, C8}}},
    {{CASTLE_WK, E1, G1, H1, wR, {F1, G1, 0}, {F1, E1, G1}},
     {CASTLE_WQ, E1, C1, A1, wR, {D1, C1, B1}, {D1, E1, C1}}},
};

void addCastling(int s) {
    const Cell* b = pos.board;
    for (const CastlingRule& r : castlingRules[s]) {
        // Both rules of a side share the king's home square, so one mismatch rules out both.
        if (pos.kingSq[s] != r.king) return;
        if (!(pos.castleFlags & r.right) || b[r.rookSq].piece != r.rook) continue;
        bool ok = true;
        for (int sq : r.mustBeEmpty) ok = ok && (sq == 0 || b[sq].piece == EMPTY);
        for (int sq : r.mustBeSafe) ok = ok && !attacked(sq, s ^ 1);
        if (ok) pushMove(makeMoveCode(r.king, r.kingTo, MF_CASTLE));
    }
}

// Pawn captures toward `to`, en passant included; shared by both generators.
inline void pawnCaptureStep(int from, int to, int enemy) {
    if (pos.board[to].colour == enemy) addPawnCapture(from, to);
    // The en-passant target is empty, so the test above cannot add the same move; 0, for none, is
    // never a pawn's target.
    if (to == pos.en_pas) pushMove(makeMoveCode(from, to, MF_CAPTURE | MF_EP));
}

void pawnMoves(int from, int s, int enemy, bool quiets) {
    const int fwd = pawnStep(s);
    pawnCaptureStep(from, from + (s ? NORTH_EAST : SOUTH_WEST), enemy);
    pawnCaptureStep(from, from + (s ? NORTH_WEST : SOUTH_EAST), enemy);
    // Plain pushes to the last rank count as quiet, so generateCaptures yields promotions only
    // when they capture.
    if (!quiets) return;
    const int ahead = from + fwd;
    if (pos.board[ahead].colour != EMPTY) return;
    if (onLastRank(ahead)) {
        pushPromotions(from, ahead);
    } else {
        pushMove(makeMoveCode(from, ahead));
    }
    // White's rank 2 ends at H2 = 45, below A3 = 50; Black's rank 7 starts at A7 = 98, above H6 =
    // 93.
    const bool startRank = s ? from < A3 : from > H6;
    if (startRank && pos.board[ahead + fwd].colour == EMPTY)
        pushMove(makeMoveCode(from, ahead + fwd, MF_DOUBLE));
}

template <bool Quiets>
void generate() {
    const int s = pos.side;
    const int enemy = s ? BLACK_COLOUR : WHITE_COLOUR;
    const int own = colourOf(s);
    // The part starts empty: pushMove advances firstMove[ply + 1] as it stores, so firstMove[ply]
    // must already be set.
    pos.firstMove[pos.ply + 1] = pos.firstMove[pos.ply];
    for (int i = 1; i <= pos.pieceCount; ++i) {
        const int sq = pos.pieceList[i];
        if (sq == 0 || pos.board[sq].colour != own) continue;
        switch (pos.board[sq].piece) {
            case wP: case bP:
                pawnMoves(sq, s, enemy, Quiets);
                break;
            case wN: case bN:
                for (int d : riderLeaps) Quiets ? addSlide(sq, sq + d, enemy) : addSlideCapture(sq, sq + d, enemy);
                break;
            case wB: case bB:
                for (int d : diagonalSteps) Quiets ? addSlide(sq, sq + d, enemy) : addSlideCapture(sq, sq + d, enemy);
                break;
            case wR: case bR:
                for (int d : straightSteps) Quiets ? addSlide(sq, sq + d, enemy) : addSlideCapture(sq, sq + d, enemy);
                break;
            case wQ: case bQ:
                for (int d : queenSteps) Quiets ? addSlide(sq, sq + d, enemy) : addSlideCapture(sq, sq + d, enemy);
                break;
            default:  // king
                for (int d : kingSteps) {
                    if (Quiets) {
                        addKingStep(sq, sq + d, enemy);
                    } else if (pos.board[sq + d].colour == enemy) {
                        pushMove(makeMoveCode(sq, sq + d, MF_CAPTURE));
                    }
                }
                if (Quiets) addCastling(s);
                break;
        }
    }
}

}  // namespace

void pushMove(Move m) {
    const int from = moveFrom(m), to = moveTo(m);
    int score;
    if (m & MF_PROMOTE) {
        score = 1000000;
    } else if (m & MF_CAPTURE) {
        // Pawn takes queen scores 9000 - 100 + 1000000 = 1008900, queen takes pawn 1000100. En
        // passant finds EMPTY on `to`, worth 0, and gets 999900.
        score = pieceValue[pos.board[to].piece] * 10 - pieceValue[pos.board[from].piece] + 1000000;
    } else {
        const auto& table = pos.majors <= 4 ? orderPstEnd : orderPstMiddle;
        const auto& t = table[pos.board[from].piece];
        score = (*history)[from][to] + t[to] - t[from];
    }
    MoveEntry& e = pos.moveStack[pos.firstMove[pos.ply + 1]++];
    e.move = m;
    e.score = score;
}

void addPawnCapture(int from, int to) {
    // Promoting captures carry no MF_CAPTURE, so they get the flat promotion score whatever they
    // take.
    if (onLastRank(to)) {
        pushPromotions(from, to);
    } else {
        pushMove(makeMoveCode(from, to, MF_CAPTURE));
    }
}

void addSlide(int from, int first, int enemy) {
    const int d = first - from;
    int s = first;
    // The border has colour 0, neither EMPTY nor an enemy's, so it ends the ride without a range
    // test.
    while (pos.board[s].colour == EMPTY) {
        pushMove(makeMoveCode(from, s));
        s += d;
    }
    if (pos.board[s].colour == enemy) pushMove(makeMoveCode(from, s, MF_CAPTURE));
}

void addSlideCapture(int from, int first, int enemy) {
    // Finds the man through pos.occupied, which must therefore agree with the board; 0 means an
    // empty line.
    const int s = firstMan(from, first - from);
    if (s != 0 && pos.board[s].colour == enemy) pushMove(makeMoveCode(from, s, MF_CAPTURE));
}

void addKingStep(int from, int to, int enemy) {
    const int c = pos.board[to].colour;
    if (c == EMPTY) {
        pushMove(makeMoveCode(from, to));
    } else if (c == enemy) {
        pushMove(makeMoveCode(from, to, MF_CAPTURE));
    }
}

void generateMoves(const HistoryTable& h) {
    history = &h;
    generate<true>();
    // Put back so that later calls without a table add 0 and do not read this caller's table.
    history = &noHistory;
}
void generateMoves() { generate<true>(); }
void generateCaptures() { generate<false>(); }
