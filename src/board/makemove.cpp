// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/board.h"

namespace {

constexpr Cell emptyCell{EMPTY, EMPTY};

struct Promotion {
    int white, black, materialGain;
};

constexpr Promotion promotionFor(Move m) {
    if (m & MF_PROMO_Q) return {wQ, bQ, QUEEN_MATERIAL - PAWN_MATERIAL};
    if (m & MF_PROMO_R) return {wR, bR, ROOK_MATERIAL - PAWN_MATERIAL};
    if (m & MF_PROMO_B) return {wB, bB, BISHOP_MATERIAL - PAWN_MATERIAL};
    return {wN, bN, NIGHTRIDER_MATERIAL - PAWN_MATERIAL};
}

struct RookMove {
    int from, to;
};

constexpr RookMove castlingRook(int kingTo) {
    switch (kingTo) {
        case G1: return {H1, F1};
        case C1: return {A1, D1};
        case G8: return {H8, F8};
        default: return {A8, D8};
    }
}

// The position's state fields that a move's record keeps and takeBack puts back, listed
// once for both: `f(kept, live)` for each.
template <typename F>
inline void eachKeptField(UndoRecord& r, F f) {
    f(r.en_pas, pos.en_pas);
    f(r.fifty, pos.fifty);
    f(r.hashkey, pos.hashkey);
    f(r.pawnKey, pos.pawnKey);
    f(r.occupied, pos.occupied);
    f(r.castleFlags, pos.castleFlags);
}

// The legality test is all that differs between the two entry points.
template <bool OutOfCheck>
int play(Move m) {
    const int from = moveFrom(m), to = moveTo(m);
    const int s = pos.side;
    UndoRecord& r = undoList[undoCount];
    r.move = m;
    eachKeptField(r, [](auto& kept, const auto& live) { kept = live; });
    r.captured = pos.board[to];

    uint64_t key = pos.hashkey ^ sideKey[s] ^ castleKey[pos.castleFlags] ^ epKey[pos.en_pas];
    pos.en_pas = 0;
    pos.castleFlags &= castleMask[to] & castleMask[from];

    pos.board[to] = pos.board[from];
    pos.board[from] = emptyCell;
    pos.occupied = (pos.occupied & ~squareBit(from)) | squareBit(to);

    r.capturedSlot = pos.pieceIndex[to];
    pos.pieceList[pos.pieceIndex[to]] = 0;  // slot 0 is scratch for quiet moves
    pos.pieceList[pos.pieceIndex[from]] = to;
    pos.pieceIndex[to] = pos.pieceIndex[from];
    pos.pieceIndex[from] = 0;

    const int p = pos.board[to].piece;
    const bool kingMoved = p == wK + (s ^ 1);  // wK for White, bK for Black
    pos.pieceSet[p] ^= squareBit(from) | squareBit(to);
    if (kingMoved) pos.kingSq[s] = to;

    key ^= pieceKey[p][from] ^ pieceKey[p][to];
    if (p <= bP) pos.pawnKey ^= pieceKey[p][from] ^ pieceKey[p][to];
    ++pos.fifty;

    const int c = r.captured.piece;
    if (c != EMPTY) {
        if (c > bP) --pos.majors;
        pos.material[s ^ 1] -= pieceValue[c];
        key ^= pieceKey[c][to];
        if (c <= bP) pos.pawnKey ^= pieceKey[c][to];
        pos.pieceSet[c] ^= squareBit(to);
        pos.fifty = 0;
    }
    if (p <= bP) pos.fifty = 0;

    if (m & MF_PROMOTE) {
        ++pos.majors;
        const Promotion pr = promotionFor(m);
        const int np = s ? pr.white : pr.black;
        pos.board[to].piece = np;
        pos.material[s] += pr.materialGain;
        key ^= pieceKey[p][to] ^ pieceKey[np][to];
        pos.pawnKey ^= pieceKey[p][to];
        pos.pieceSet[p] ^= squareBit(to);
        pos.pieceSet[np] ^= squareBit(to);
    } else if (m & MF_DOUBLE) {
        pos.en_pas = to - pawnStep(s);
    } else if (m & MF_CASTLE) {
        const RookMove rm = castlingRook(to);
        const int rookCode = s ? wR : bR;
        pos.board[rm.to] = pos.board[rm.from];
        pos.board[rm.from] = emptyCell;
        pos.occupied ^= squareBit(rm.from) | squareBit(rm.to);
        pos.pieceSet[rookCode] ^= squareBit(rm.from) | squareBit(rm.to);
        key ^= pieceKey[rookCode][rm.from] ^ pieceKey[rookCode][rm.to];
        const int slot = pos.pieceIndex[rm.from];
        pos.pieceIndex[rm.to] = slot;
        pos.pieceList[slot] = rm.to;
        pos.pieceIndex[rm.from] = 0;
    } else if (m & MF_EP) {
        const int e = to - pawnStep(s);
        key ^= pieceKey[s ? bP : wP][e];
        pos.pawnKey ^= pieceKey[s ? bP : wP][e];
        pos.board[e] = emptyCell;
        pos.occupied &= ~squareBit(e);
        pos.pieceSet[s ? bP : wP] ^= squareBit(e);
        pos.material[s ^ 1] -= PAWN_MATERIAL;
        r.capturedSlot = pos.pieceIndex[e];
        pos.pieceList[r.capturedSlot] = 0;
        pos.pieceIndex[e] = 0;
    }

    const int result = OutOfCheck && !kingMoved && !(m & MF_EP) ? attackedThrough(pos.kingSq[s], from, s ^ 1)
                                                                 : inCheck(s);
    ++pos.ply;
    pos.side = s ^ 1;
    ++undoCount;
    pos.hashkey = key ^ sideKey[pos.side] ^ castleKey[pos.castleFlags] ^ epKey[pos.en_pas];
    return result;
}

}  // namespace

int makeMove(Move m) { return play<false>(m); }
int makeMoveOutOfCheck(Move m) { return play<true>(m); }

void takeBack() {
    --pos.ply;
    pos.side ^= 1;
    const int s = pos.side;
    --undoCount;
    UndoRecord& r = undoList[undoCount];
    const Move m = r.move;
    const int from = moveFrom(m), to = moveTo(m);

    eachKeptField(r, [](const auto& kept, auto& live) { live = kept; });

    // The same piece-set changes as makeMove made; each is its own inverse.
    const int moved = pos.board[to].piece;  // for a promotion the new piece
    if (m & MF_PROMOTE) {
        pos.pieceSet[moved] ^= squareBit(to);
        pos.pieceSet[s ? wP : bP] ^= squareBit(from);
    } else {
        pos.pieceSet[moved] ^= squareBit(from) | squareBit(to);
    }
    if (r.captured.piece != EMPTY) pos.pieceSet[r.captured.piece] ^= squareBit(to);

    pos.board[from] = pos.board[to];
    pos.board[to] = r.captured;

    pos.pieceIndex[from] = pos.pieceIndex[to];
    pos.pieceIndex[to] = r.capturedSlot;
    pos.pieceList[r.capturedSlot] = to;
    pos.pieceList[pos.pieceIndex[from]] = from;

    if (pos.board[from].piece == wK + (s ^ 1)) pos.kingSq[s] = from;

    const int c = r.captured.piece;
    if (c != EMPTY) {
        pos.material[s ^ 1] += pieceValue[c];
        if (c > bP) ++pos.majors;
    }

    if (m & MF_PROMOTE) {
        --pos.majors;
        pos.board[from].piece = s ? wP : bP;
        pos.material[s] -= promotionFor(m).materialGain;
    } else if (m & MF_CASTLE) {
        const RookMove rm = castlingRook(to);
        pos.board[rm.from] = pos.board[rm.to];
        pos.board[rm.to] = emptyCell;
        pos.pieceSet[s ? wR : bR] ^= squareBit(rm.from) | squareBit(rm.to);
        const int slot = pos.pieceIndex[rm.to];
        pos.pieceIndex[rm.from] = slot;
        pos.pieceIndex[rm.to] = 0;
        pos.pieceList[slot] = rm.from;
    } else if (m & MF_EP) {
        const int e = to - pawnStep(s);
        pos.board[e] = s ? Cell{BLACK_COLOUR, bP} : Cell{WHITE_COLOUR, wP};
        pos.pieceSet[s ? bP : wP] ^= squareBit(e);
        pos.material[s ^ 1] += PAWN_MATERIAL;
        pos.pieceIndex[e] = r.capturedSlot;
        pos.pieceList[r.capturedSlot] = e;
        pos.pieceIndex[to] = 0;
    }
}
