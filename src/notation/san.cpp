// SPDX-License-Identifier: GPL-3.0-or-later
// Moves of game files: standard algebraic notation and coordinate text, matched against
// the engine's own legal moves and played as game moves, without any output.
#include <cstring>
#include <string>
#include <vector>

#include "notation/notation.h"

namespace {

// Turns one move text into a move played on the global position, and writes moves back as SAN.
// Coordinate text is tried first; other text is parsed into a San, which is then compared with the
// generated moves. The generator also yields moves that makeMove refuses, so legality is found by
// making a move and taking it back. Both directions read the moving man from pos.board, so they
// need the position as it stands before the move.
constexpr int PAWN = 1, KING = 6;

// 1 pawn, 2 nightrider, 3 bishop, 4 rook, 5 queen, 6 king, from a piece code.
int typeOfPiece(int code) { return (code + 1) / 2; }

// The type that a SAN piece letter names, 0 for none. Both N and H are the nightrider.
int typeOfLetter(char c) {
    switch (c) {
        case 'P': return PAWN;
        case 'N': case 'H': return 2;
        case 'B': return 3;
        case 'R': return 4;
        case 'Q': return 5;
        case 'K': return KING;
        default: return 0;
    }
}

// Gives 0 for a pawn, a king or no piece, which parseSan reads as "no promotion letter here".
Move promotionFlags(int type) {
    switch (type) {
        case 2: return MF_PROMOTE | MF_PROMO_N;
        case 3: return MF_PROMOTE | MF_PROMO_B;
        case 4: return MF_PROMOTE | MF_PROMO_R;
        case 5: return MF_PROMOTE | MF_PROMO_Q;
        default: return 0;
    }
}

constexpr Move PROMOTION_BITS = MF_PROMOTE | MF_PROMO_Q | MF_PROMO_R | MF_PROMO_B | MF_PROMO_N;

// strchr also finds a set's closing zero, so a zero character has to be ruled out first.
bool oneOf(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }
bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }

struct San {
    int castle = 0;  // 6 king-side, 2 queen-side: the file the king goes to
    int type = PAWN;
    // -1 means that the text named no file or rank, so matches() does not test it.
    int fromFile = -1, fromRank = -1;
    int to = 0;
    Move promotion = 0;
};

// Strips the text from both ends: marks, piece letter, promotion, target square, then the origin.
// "Nbd2" leaves "b" once N and d2 are gone, giving fromFile 1. Case matters: "bxc3" is a pawn from
// the b-file, "Bxc3" a bishop.
bool parseSan(std::string_view t, San& s) {
    while (!t.empty() && oneOf(t.back(), "+#!?")) t.remove_suffix(1);
    if (t == "O-O" || t == "0-0" || t == "o-o") {
        s.castle = 6;
        return true;
    }
    if (t == "O-O-O" || t == "0-0-0" || t == "o-o-o") {
        s.castle = 2;
        return true;
    }
    if (!t.empty() && typeOfLetter(t.front())) {
        s.type = typeOfLetter(t.front());
        t.remove_prefix(1);
    }
    // A promotion piece after the square, with or without "=".
    if (s.type == PAWN && !t.empty() && promotionFlags(typeOfLetter(t.back()))) {
        s.promotion = promotionFlags(typeOfLetter(t.back()));
        t.remove_suffix(1);
        if (!t.empty() && t.back() == '=') t.remove_suffix(1);
    }
    // The size test comes first because size() - 2 would wrap around on a shorter text.
    if (t.size() < 2 || !isFile(t[t.size() - 2]) || !isRank(t.back())) return false;
    s.to = square(t[t.size() - 2] - 'a', t.back() - '1');
    t.remove_suffix(2);
    // What stands between the piece and the square: file, rank, capture or dash.
    if (!t.empty() && isFile(t.front())) {
        s.fromFile = t.front() - 'a';
        t.remove_prefix(1);
    }
    if (!t.empty() && isRank(t.front())) {
        s.fromRank = t.front() - '1';
        t.remove_prefix(1);
    }
    const bool capture = !t.empty() && (t.front() == 'x' || t.front() == ':');
    if (!t.empty() && (capture || t.front() == '-')) t.remove_prefix(1);
    if (!t.empty()) return false;
    if (s.type == PAWN && s.fromFile < 0) {
        if (capture) return false;  // a pawn capture names its file
        // A plain pawn move stays on its file: "e5" gets fromFile 4 and so cannot match a capture
        // from d4.
        s.fromFile = fileOf[s.to];
    }
    return true;
}

bool matches(const San& s, Move m) {
    const int from = moveFrom(m);
    if (s.castle) return (m & MF_CASTLE) && fileOf[moveTo(m)] == s.castle;
    if (moveTo(m) != s.to || typeOfPiece(pos.board[from].piece) != s.type) return false;
    if (s.fromFile >= 0 && fileOf[from] != s.fromFile) return false;
    if (s.fromRank >= 0 && rankOf[from] != s.fromRank) return false;
    // A promotion written without its piece matches all four, and so is ambiguous.
    return (m & PROMOTION_BITS) == s.promotion || (s.promotion == 0 && (m & MF_PROMOTE));
}

// makeMove returns non-zero for an illegal move but still has to be undone, so takeBack runs
// either way.
bool legal(Move m) {
    const int illegal = makeMove(m);
    takeBack();
    return !illegal;
}

// Makes `m` as a game move when it is legal.
MoveTextResult play(Move m, Move& played) {
    if (makeMove(m)) {
        takeBack();
        settleGamePly();
        return MoveTextResult::Illegal;
    }
    settleGamePly();
    played = m;
    return MoveTextResult::Played;
}

MoveTextResult playSan(const San& s, Move& played) {
    generateMoves();
    const int first = pos.firstMove[pos.ply], last = pos.firstMove[pos.ply + 1];
    int found = -1, candidates = 0;
    for (int i = first; i < last; ++i) {
        if (!matches(s, pos.moveStack[i].move)) continue;
        // A single candidate is not tested for legality here, since play() does that when making
        // it.
        if (++candidates == 1) found = i;
    }
    if (candidates == 0) return MoveTextResult::Illegal;
    if (candidates > 1) {
        // Only legal moves count: a man that is pinned needs no disambiguation.
        int legalCount = 0;
        for (int i = first; i < last && legalCount < 2; ++i) {
            if (!matches(s, pos.moveStack[i].move) || !legal(pos.moveStack[i].move)) continue;
            // Replaces the first candidate with the first legal one. With knights on b1 and f3 and
            // the latter pinned, "Nd2" has two candidates but one legal move, and b1 is played.
            if (++legalCount == 1) found = i;
        }
        if (legalCount == 0) return MoveTextResult::Illegal;
        if (legalCount > 1) return MoveTextResult::Ambiguous;
    }
    return play(pos.moveStack[found].move, played);
}

}  // namespace

bool isCoordinateMove(std::string_view t) {
    if (t.size() != 4 && t.size() != 5) return false;
    // The view need not end in a zero, so its first four characters are copied into a terminated
    // buffer.
    const char c[5] = {t[0], t[1], t[2], t[3], 0};
    return wellFormedMoveText(c) && (t.size() == 4 || oneOf(t[4], "qrbh"));
}

MoveTextResult playGameMove(std::string_view text, Move& played) {
    // Stays 0 on every result but Played.
    played = 0;
    if (undoCount >= GAME_RECORD_LIMIT) return MoveTextResult::RecordFull;
    settleGamePly();
    if (isCoordinateMove(text)) {
        // isCoordinateMove has limited the text to five characters, which leaves room for the
        // closing zero.
        char copy[6] = {0};
        std::memcpy(copy, text.data(), text.size());
        int promoted = 0;
        const int found = findCoordinateMove(copy, promoted);
        if (found < 0) return MoveTextResult::Illegal;
        return play(pos.moveStack[found].move, played);
    }
    San s;
    if (!parseSan(text, s)) return MoveTextResult::NotUnderstood;
    return playSan(s, played);
}

std::vector<Move> legalMoves() {
    generateMoves();
    std::vector<Move> moves;
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) {
        const Move m = pos.moveStack[i].move;
        if (!makeMove(m)) moves.push_back(m);
        takeBack();
    }
    return moves;
}

namespace {
// A promotion that takes a man carries no capture flag.
bool isCapture(Move m) { return (m & MF_CAPTURE) || pos.board[moveTo(m)].colour != EMPTY; }
}  // namespace

// `m` must be legal and not yet made, and `legalHere` must hold the legal moves of this same
// position, or the origin marks come out wrong.
std::string sanOf(Move m, const std::vector<Move>& legalHere) {
    const int from = moveFrom(m), to = moveTo(m), type = typeOfPiece(pos.board[from].piece);
    const std::string coordinates = moveToText(m);
    std::string san;
    if (m & MF_CASTLE) {
        san = fileOf[to] == 6 ? "O-O" : "O-O-O";
    } else if (type == PAWN) {
        if (isCapture(m)) san = coordinates.substr(0, 1) + "x";
        san += coordinates.substr(2, 2);
        // The promotion letter is the fifth character in lower case: "e7d8q" as a capture becomes
        // "exd8=Q".
        if (m & MF_PROMOTE) san += std::string("=") + static_cast<char>(coordinates[4] - 'a' + 'A');
    } else {
        // The nightrider is written H, though parsing takes N as well.
        san = " PHBRQK"[type];
        bool rival = false, sameFile = false, sameRank = false;
        for (const Move other : legalHere) {
            const int otherFrom = moveFrom(other);
            if (other == m || moveTo(other) != to || otherFrom == from ||
                typeOfPiece(pos.board[otherFrom].piece) != type)
                continue;
            rival = true;
            sameFile |= fileOf[otherFrom] == fileOf[from];
            sameRank |= rankOf[otherFrom] == rankOf[from];
        }
        // The file is preferred, the rank is used when a rival shares the file, and both when
        // rivals share each. Rooks on a1 and a5 give "R1a3"; a queen on h4 with others on e4 and
        // h1 gives "Qh4e1".
        if (rival && (!sameFile || sameRank)) san += coordinates[0];
        if (rival && sameFile) san += coordinates[1];
        if (isCapture(m)) san += 'x';
        san += coordinates.substr(2, 2);
    }
    // Comes after the capture tests, which need the target square as it was. With the move made,
    // pos.side is the opponent: in check without a legal reply is mate, while stalemate gets no
    // mark.
    makeMove(m);
    if (inCheck(pos.side)) san += legalMoves().empty() ? '#' : '+';
    takeBack();
    return san;
}

// Generates the legal moves on each call; a caller naming several moves of one position can pass
// the list itself.
std::string sanOf(Move m) { return sanOf(m, legalMoves()); }

const char* moveTextError(MoveTextResult r) {
    switch (r) {
        case MoveTextResult::NotUnderstood: return "move not understood";
        case MoveTextResult::Illegal: return "illegal move";
        case MoveTextResult::Ambiguous: return "ambiguous move";
        case MoveTextResult::RecordFull: return "game too long";
        case MoveTextResult::Played: break;
    }
    return "";
}
