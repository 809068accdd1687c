// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which a node of the strong search tries its moves, handed out one at a
// time and worked out only as far as the search asks: the table move before anything
// is generated, then the captures that do not lose material (by victim and attacker,
// the exchange looked at only when a capture comes up), the killers and the counter
// move, the quiet moves by history (and by the threats they escape or walk into), and
// last the captures that lose; with capture history the captures of one victim rank by
// how often each cut off before. Most nodes cut off early, so most never generate their
// quiet moves. Every move the generator would give comes out exactly once; a stored
// move (table, killer, counter) is played only when the position has it, so that a
// table move from another position is never made.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "board/board_state.h"
#include "strong/strong.h"
#include "strong/tunables.h"

namespace strong {

// Order scores of the moves as the search reads them back: the classes keep apart, and
// within the captures and the quiet moves the score ranks.
constexpr int SCORE_TT = 1 << 30;
constexpr int SCORE_GOOD_CAPTURE = 1 << 28;
constexpr int SCORE_KILLER1 = 1 << 27;
constexpr int SCORE_KILLER2 = SCORE_KILLER1 - 1;
constexpr int SCORE_COUNTER = SCORE_KILLER1 - 2;
constexpr int SCORE_BAD_CAPTURE = -(1 << 28);

// Room a node's picker may take on the move stack: its captures and promotions, then
// every move again while the quiet ones are sorted out of them.
constexpr int PICKER_ROOM = 2 * MAX_MOVES_PER_POSITION + 4 * 8;

constexpr bool isQuiet(Move m) { return !(m & (MF_CAPTURE | MF_PROMOTE)); }
// A capture, or a promotion by capture: what the generator of captures gives.
constexpr bool isCaptureMove(Move m) {
    return (m & MF_CAPTURE) || ((m & MF_PROMOTE) && fileOf[moveFrom(m)] != fileOf[moveTo(m)]);
}

// Whether the generator gives `m` (flags and all) in this position: any code at all may
// be asked about.
bool pseudoLegal(BoardState& b, Move m);

// Where a man of the side to move stands attacked by a lesser enemy man, by its kind:
// a bishop by a pawn, a rook also by a bishop, a nightrider also by a rook, a queen
// also by a nightrider (along its lines). Pawns and kings are never in `of`.
struct Threats {
    uint64_t against[14] = {};  // by piece code
    uint64_t of(int piece) const { return against[piece]; }
};
Threats threats(const Position& p);

// The capture history's reach in a capture's rank: a score in [-RANGE, RANGE] is added.
constexpr int CAPTURE_HISTORY_RANGE = 1 << 14;
struct NoCaptureHistory {
    int operator()(Move) const { return 0; }
};

template <class QuietScore, class CaptureScore = NoCaptureHistory>
class MovePicker {
public:
    // A node that tries every move (the main search, and the quiescence search in check).
    // The quiet score ranks the quiet moves, higher first; the capture score ranks the
    // captures (and promotions) of one victim, when options.captureHistory is on.
    MovePicker(BoardState& b, Move ttMove, Move killer1, Move killer2, Move counter, QuietScore quietScore,
               CaptureScore captureScore = {})
        : b_(b), base_(b.pos.firstMove[b.pos.ply]), quietScore_(quietScore), captureScore_(captureScore),
          allMoves_(true) {
        refutations_[0] = killer1;
        refutations_[1] = killer2;
        refutations_[2] = counter;
        takeTableMove(ttMove);
    }
    // A node of the quiescence search not in check: its captures only, the table move
    // among them.
    MovePicker(BoardState& b, Move ttMove, QuietScore quietScore, CaptureScore captureScore = {})
        : b_(b), base_(b.pos.firstMove[b.pos.ply]), quietScore_(quietScore), captureScore_(captureScore),
          allMoves_(false) {
        takeTableMove(ttMove);
    }

    // The next move, 0 when none is left. With `skipQuiets` no more quiet moves come
    // (killers and counter move included): only the losing captures are left then.
    Move next(bool skipQuiets = false) {
        for (;;) {
            switch (stage_) {
                case Stage::Table:
                    stage_ = Stage::GenerateCaptures;
                    if (ttMove_ && !(skipQuiets && isQuiet(ttMove_))) {
                        score_ = SCORE_TT;
                        return ttMove_;
                    }
                    break;
                case Stage::GenerateCaptures:
                    generateCaptures();
                    stage_ = Stage::GoodCaptures;
                    break;
                case Stage::GoodCaptures:
                    if (const Move m = nextGoodCapture()) return m;
                    if (allMoves_)
                        stage_ = Stage::Refutations;
                    else
                        toBadCaptures();
                    break;
                case Stage::Refutations:
                    if (skipQuiets) {
                        toBadCaptures();
                    } else if (const Move m = nextRefutation()) {
                        return m;
                    } else {
                        stage_ = Stage::GenerateQuiets;
                    }
                    break;
                case Stage::GenerateQuiets:
                    if (skipQuiets) {
                        toBadCaptures();
                    } else {
                        generateQuiets();
                        stage_ = Stage::Quiets;
                    }
                    break;
                case Stage::Quiets:
                    if (!skipQuiets && cur_ < end_) {
                        selectBest(cur_, end_);
                        const Move m = moves()[cur_++].move;
                        score_ = moves()[cur_ - 1].score;
                        history_ = threatened_ ? score_ - threatBonus(m) : score_;
                        return m;
                    }
                    toBadCaptures();
                    break;
                case Stage::BadCaptures:
                    if (cur_ < badEnd_) {
                        score_ = SCORE_BAD_CAPTURE + moves()[cur_].score;
                        return moves()[cur_++].move;
                    }
                    stage_ = Stage::Done;
                    break;
                case Stage::Done:
                    return 0;
            }
        }
    }

    // The order score of the move last handed out (see the SCORE_ constants).
    int score() const { return score_; }
    // Its history, when it is a quiet move other than the table move, a killer or the
    // counter move; else 0.
    int history() const { return stage_ == Stage::Quiets ? history_ : 0; }
    // The move last handed out is a capture that loses material by the exchange (or an
    // under-promotion): all that come after it are such too.
    bool losingCapture() const { return stage_ == Stage::BadCaptures || stage_ == Stage::Done; }

private:
    enum class Stage : uint8_t { Table, GenerateCaptures, GoodCaptures, Refutations, GenerateQuiets, Quiets, BadCaptures, Done };

    MoveEntry* moves() { return b_.pos.moveStack; }
    void toBadCaptures() {
        stage_ = Stage::BadCaptures;
        cur_ = base_;
    }

    void takeTableMove(Move m) {
        // Nothing is generated before the table move is searched: its replies start here.
        b_.pos.firstMove[b_.pos.ply + 1] = base_;
        if (m && pseudoLegal(b_, m) && (allMoves_ || isCaptureMove(m))) ttMove_ = m;
    }

    // The capture's rank before any exchange is looked at: victim first, then the least
    // attacker, a queen's promotion well above. Never below 0, so that a king's capture
    // ranks with the good ones too. The capture history, where it is on, weighs about a
    // pawn of victim: it reorders the captures of one kind of victim, and of the next
    // kind only where it is long sure.
    int captureRank(Move m) {
        const Position& p = b_.pos;
        const int victim = (m & MF_EP) ? wP : p.board[moveTo(m)].piece;
        const int least = seeValue(wK) / 16 - seeValue(p.board[moveFrom(m)].piece) / 16;
        if (!options.captureHistory) return seeValue(victim) * 8 + ((m & MF_PROMO_Q) ? 8000 : 0) + least;
        const int history = std::clamp(captureScore_(m), -CAPTURE_HISTORY_RANGE, CAPTURE_HISTORY_RANGE);
        return seeValue(victim) * 16 + ((m & MF_PROMO_Q) ? 16000 : 0) + least +
               (CAPTURE_HISTORY_RANGE + history) / tune.capHistOrderDivisor;
    }

    void generateCaptures() {
        Position& p = b_.pos;
        b_.generateCaptures();
        // A pawn that promotes without taking counts with the captures here, before the
        // quiet moves are generated.
        if (allMoves_) {
            constexpr uint64_t RANK_7 = 0x00FF000000000000ULL, RANK_2 = 0x000000000000FF00ULL;
            const int s = p.side;
            for (uint64_t pawns = p.pieceSet[s ? wP : bP] & (s ? RANK_7 : RANK_2); pawns; pawns &= pawns - 1) {
                const int from = squareOfBit[std::countr_zero(pawns)];
                const int to = from + pawnStep(s);
                if (p.board[to].colour != EMPTY) continue;
                for (Move flags : boardrules::promotionFlags) b_.pushMove(makeMoveCode(from, to, flags));
            }
        }
        end_ = capturesEnd_ = p.firstMove[p.ply + 1];
        for (int i = base_; i < end_; ++i) moves()[i].score = captureRank(moves()[i].move);
        cur_ = badEnd_ = base_;
    }

    // The best-ranked capture left that does not lose material; the losing ones met on
    // the way are kept at the front for the end.
    Move nextGoodCapture() {
        const Position& p = b_.pos;
        while (cur_ < end_) {
            selectBest(cur_, end_);
            const MoveEntry e = moves()[cur_++];
            const Move m = e.move;
            if (m == ttMove_) continue;
            const bool underPromotion = (m & MF_PROMOTE) && !(m & MF_PROMO_Q);
            // A man taking one worth at least as much never loses the exchange.
            const int victim = (m & MF_EP) ? wP : p.board[moveTo(m)].piece;
            if (!underPromotion && (seeValue(victim) >= seeValue(p.board[moveFrom(m)].piece) || see(p, m) >= 0)) {
                score_ = SCORE_GOOD_CAPTURE + e.score;
                return m;
            }
            moves()[badEnd_++] = e;
        }
        return 0;
    }

    // The killers and the counter move: quiet moves that cut off elsewhere, tried when
    // this position has them and they are not the table move or one tried already.
    Move nextRefutation() {
        static constexpr int scores[3] = {SCORE_KILLER1, SCORE_KILLER2, SCORE_COUNTER};
        while (refutation_ < 3) {
            const int k = refutation_++;
            const Move m = refutations_[k];
            bool fresh = m && m != ttMove_ && isQuiet(m);
            for (int j = 0; j < k && fresh; ++j) fresh = refutations_[j] != m;
            if (fresh && pseudoLegal(b_, m)) {
                score_ = scores[k];
                return m;
            }
        }
        return 0;
    }

    // Every move is generated behind the captures, and the quiet ones not tried yet are
    // kept and scored: by history, and by what the man risks where it stands and where it
    // goes (a share of its value for an attack by a lesser man).
    void generateQuiets() {
        Position& p = b_.pos;
        threatened_ = options.threatOrder;
        if (threatened_) threats_ = threats(p);
        const int ply = p.ply;
        p.firstMove[ply] = capturesEnd_;
        b_.generateMoves();
        p.firstMove[ply] = base_;
        const int generated = p.firstMove[ply + 1];
        int kept = capturesEnd_;
        for (int i = capturesEnd_; i < generated; ++i) {
            const Move m = moves()[i].move;
            if (!isQuiet(m) || m == ttMove_ || m == refutations_[0] || m == refutations_[1] || m == refutations_[2])
                continue;
            moves()[kept].move = m;
            moves()[kept].score = quietScore_(m) + (threatened_ ? threatBonus(m) : 0);
            ++kept;
        }
        p.firstMove[ply + 1] = kept;
        cur_ = capturesEnd_;
        end_ = kept;
    }

    int threatBonus(Move m) const {
        const int piece = b_.pos.board[moveFrom(m)].piece;
        const uint64_t from = squareBit(moveFrom(m)), to = squareBit(moveTo(m));
        const uint64_t attacked = threats_.of(piece) & (from | to);
        if (!attacked) return 0;
        const int risk = seeValue(piece) * tune.threatScale;
        return ((attacked & from) ? risk : 0) - ((attacked & to) ? risk : 0);
    }

    // Brings the highest score of [from, to) to `from`.
    void selectBest(int from, int to) {
        MoveEntry* list = moves();
        int best = from;
        for (int j = from + 1; j < to; ++j)
            if (list[j].score > list[best].score) best = j;
        if (best != from) {
            const MoveEntry t = list[from];
            list[from] = list[best];
            list[best] = t;
        }
    }

    BoardState& b_;
    const int base_;  // the node's first entry on the move stack
    QuietScore quietScore_;
    CaptureScore captureScore_;
    const bool allMoves_;
    Stage stage_ = Stage::Table;
    Move ttMove_ = 0;
    Move refutations_[3] = {};
    int refutation_ = 0;
    int cur_ = 0, end_ = 0;
    int badEnd_ = 0;       // losing captures in [base_, badEnd_)
    int capturesEnd_ = 0;  // the captures end, the quiet moves start here
    int score_ = 0;
    int history_ = 0;
    bool threatened_ = false;
    Threats threats_{};
};

}  // namespace strong
