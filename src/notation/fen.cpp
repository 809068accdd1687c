// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstring>

#include "notation/notation.h"

namespace {

struct FenPiece {
    char letter;
    Cell cell;
    int material;
};

// The nightrider answers to N and H and the bishop to B and O, with the same cell and value. Kings
// count 0, so material sums compare the other men.
constexpr FenPiece fenPieces[] = {
    {'P', {WHITE_COLOUR, wP}, PAWN_MATERIAL},
    {'N', {WHITE_COLOUR, wN}, NIGHTRIDER_MATERIAL},
    {'H', {WHITE_COLOUR, wN}, NIGHTRIDER_MATERIAL},
    {'B', {WHITE_COLOUR, wB}, BISHOP_MATERIAL},
    {'O', {WHITE_COLOUR, wB}, BISHOP_MATERIAL},
    {'R', {WHITE_COLOUR, wR}, ROOK_MATERIAL},
    {'Q', {WHITE_COLOUR, wQ}, QUEEN_MATERIAL},
    {'K', {WHITE_COLOUR, wK}, 0},
    {'p', {BLACK_COLOUR, bP}, PAWN_MATERIAL},
    {'n', {BLACK_COLOUR, bN}, NIGHTRIDER_MATERIAL},
    {'h', {BLACK_COLOUR, bN}, NIGHTRIDER_MATERIAL},
    {'b', {BLACK_COLOUR, bB}, BISHOP_MATERIAL},
    {'o', {BLACK_COLOUR, bB}, BISHOP_MATERIAL},
    {'r', {BLACK_COLOUR, bR}, ROOK_MATERIAL},
    {'q', {BLACK_COLOUR, bQ}, QUEEN_MATERIAL},
    {'k', {BLACK_COLOUR, bK}, 0},
};

const FenPiece* findPiece(char c) {
    for (const FenPiece& fp : fenPieces)
        if (fp.letter == c) return &fp;
    return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
const char* skipBlanks(const char* t) {
    while (isBlank(*t)) ++t;
    return t;
}

// Everything a FEN text decides, gathered before any of it reaches the position.
struct Setup {
    Cell board[NUM_SQUARES];
    int material[2] = {0, 0};
    int kingSq[2] = {0, 0};
    int side = 0;
    int castleFlags = 0;
    int en_pas = 0;
    int fifty = 0;
};

int enPassantSquare(const Setup& s, int sq) {
    const bool whiteToMove = s.side == WHITE;
    if (rankOf[sq] != (whiteToMove ? 5 : 2)) return 0;
    if (s.board[sq].colour != EMPTY) return 0;
    const int pawnSq = whiteToMove ? sq - 12 : sq + 12;
    const int pawn = whiteToMove ? bP : wP;
    return s.board[pawnSq].piece == pawn ? sq : 0;
}

// Whether a man of side `by` attacks `sq` on the set-up board, which the position's
// occupancy sets know nothing of yet: every line is walked square by square.
bool attackedOnSetup(const Cell* b, int sq, int by) {
    // Pawns attack forwards, so a white attacker stands one rank below sq and a black one above. A
    // rank is 12 squares, which makes the two diagonals 11 and 13 away.
    const int pawnFrom[2] = {by ? sq - 13 : sq + 13, by ? sq - 11 : sq + 11};
    for (int from : pawnFrom)
        if (b[from].piece == (by ? wP : bP)) return true;
    auto firstOnLine = [b](int from, int d) {
        // The walk has no bounds test: it ends because the border squares hold OFFBOARD, which
        // differs from EMPTY.
        int t = from + d;
        while (b[t].piece == EMPTY) t += d;
        return b[t].piece;
    };
    for (int d : riderLeaps)
        if (firstOnLine(sq, d) == (by ? wN : bN)) return true;
    const int king = by ? wK : bK, queen = by ? wQ : bQ;
    for (int d : straightSteps) {
        const int p = firstOnLine(sq, d);
        // A king reaches just the adjacent square, so it is looked for at sq + d, while queen and
        // rook count from any distance if they are the first man on the line.
        if (b[sq + d].piece == king || p == queen || p == (by ? wR : bR)) return true;
    }
    for (int d : diagonalSteps) {
        const int p = firstOnLine(sq, d);
        if (b[sq + d].piece == king || p == queen || p == (by ? wB : bB)) return true;
    }
    return false;
}

bool refuse(bool report) {
    if (report) std::fputs("\n FEN ILLEGAL NUM. Position unchanged.", stdout);
    return false;
}

bool setUpFen(const char* fen, bool report, bool refuseCapturableKing) {
    Setup s;
    s.side = pos.side;
    for (int sq = 0; sq < NUM_SQUARES; ++sq)
        s.board[sq] = (fileOf[sq] < 0 || rankOf[sq] < 0) ? Cell{OFFBOARD, OFFBOARD} : Cell{EMPTY, EMPTY};

    int kings[2] = {0, 0}, pawns[2] = {0, 0}, men = 0;
    const char* t = fen;
    bool pastBoardField = false;
    for (int index = 0; *t && index <= 63; ++t) {
        // A 9 in the board field counts no squares: skipped, it would put the men after it
        // on other squares than the text says.
        if (*t == '9' && !pastBoardField) return refuse(report);
        if (isBlank(*t)) pastBoardField = true;
        if (const FenPiece* fp = findPiece(*t)) {
            const int sq = fenSquare[index];
            const int colourSide = fp->cell.colour == WHITE_COLOUR ? WHITE : BLACK;
            s.board[sq] = fp->cell;
            s.material[colourSide] += fp->material;
            if (fp->cell.piece == wK || fp->cell.piece == bK) {
                s.kingSq[colourSide] = sq;
                ++kings[colourSide];
            }
            if (fp->cell.piece == wP || fp->cell.piece == bP) ++pawns[colourSide];
            ++men;
            ++index;
        } else if (*t >= '1' && *t <= '8') {
            index += *t - '0';
        }
    }

    if (kings[WHITE] != 1 || kings[BLACK] != 1 || pawns[WHITE] > 8 || pawns[BLACK] > 8 || men > MAX_MEN)
        return refuse(report);

    t = skipBlanks(t);
    if (*t) {
        if (*t == 'w') s.side = WHITE;
        else if (*t == 'b') s.side = BLACK;
        t = skipBlanks(t + 1);
    }
    if (*t) {
        for (; *t && !isBlank(*t) && *t != '-'; ++t) {
            switch (*t) {
                case 'K': s.castleFlags |= CASTLE_WK; break;
                case 'Q': s.castleFlags |= CASTLE_WQ; break;
                case 'k': s.castleFlags |= CASTLE_BK; break;
                case 'q': s.castleFlags |= CASTLE_BQ; break;
                default: break;
            }
        }
        if (*t) t = skipBlanks(t + 1);
    }
    if (*t) {
        if (*t == '-') {
            t = skipBlanks(t + 1);
        } else {
            const int file = (*t >= 'a' && *t <= 'h') ? *t - 'a' : 0;
            ++t;
            const int rank = (*t >= '1' && *t <= '8') ? *t - '1' : 0;
            if (*t) ++t;
            s.en_pas = enPassantSquare(s, square(file, rank));
            t = skipBlanks(t);
        }
    }
    // The side that has just moved cannot stand in check: its king would be taken next.
    if (refuseCapturableKing && attackedOnSetup(s.board, s.kingSq[s.side ^ 1], s.side)) return refuse(report);

    for (int digits = 0; digits < 3 && *t >= '0' && *t <= '9'; ++digits, ++t)
        s.fifty = s.fifty * 10 + (*t - '0');

    std::memcpy(pos.board, s.board, sizeof pos.board);
    pos.material[WHITE] = s.material[WHITE];
    pos.material[BLACK] = s.material[BLACK];
    pos.kingSq[WHITE] = s.kingSq[WHITE];
    pos.kingSq[BLACK] = s.kingSq[BLACK];
    pos.side = s.side;
    pos.castleFlags = s.castleFlags;
    pos.en_pas = s.en_pas;
    pos.fifty = s.fifty;

    std::memset(pos.pieceIndex, 0, sizeof pos.pieceIndex);
    std::memset(pos.pieceList, 0, sizeof pos.pieceList);
    pos.pieceCount = 0;
    pos.majors = 0;
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        const int p = pos.board[sq].piece;
        if (p == OFFBOARD || p == EMPTY) continue;
        pos.pieceList[++pos.pieceCount] = sq;
        pos.pieceIndex[sq] = pos.pieceCount;
        if (p != wP && p != bP) ++pos.majors;
    }
    pos.hashkey = keyFromScratch();
    pos.pawnKey = pawnKeyFromScratch();
    pos.occupied = occupiedFromScratch();
    for (int p = 0; p < 14; ++p) pos.pieceSet[p] = pieceSetFromScratch(p);
    pos.ply = 0;
    undoCount = 0;
    droppedGamePlies = 0;
    pos.firstMove[0] = 0;
    return true;
}

// The next blank-delimited field of `t` into `field` (empty at the end); the text after it.
// A field too long for `field` comes out as "?", which no field may be.
const char* nextField(const char* t, char* field, size_t capacity) {
    t = skipBlanks(t);
    size_t n = 0;
    bool tooLong = false;
    for (; *t && !isBlank(*t); ++t) {
        if (n + 1 < capacity) field[n++] = *t;
        else tooLong = true;
    }
    field[n] = 0;
    if (tooLong) std::strcpy(field, "?");
    return t;
}

bool allDigits(const char* t, size_t most) {
    const size_t n = std::strlen(t);
    if (n == 0 || n > most) return false;
    for (size_t i = 0; i < n; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// The board field as letters by square (fenSquare order, '.' empty); false when it is not
// eight ranks of eight squares of known letters, or a pawn stands on the first or last rank.
bool readBoardField(const char* t, char* men) {
    int index = 0, rank = 0, file = 0;
    for (; *t; ++t) {
        if (*t == '/') {
            if (file != 8 || rank == 7) return false;
            ++rank;
            file = 0;
        } else if (*t >= '1' && *t <= '8') {
            file += *t - '0';
            if (file > 8) return false;
            for (int k = 0; k < *t - '0'; ++k) men[index++] = '.';
        } else if (findPiece(*t)) {
            if (++file > 8) return false;
            if ((*t == 'P' || *t == 'p') && (rank == 0 || rank == 7)) return false;
            men[index++] = *t;
        } else {
            return false;
        }
    }
    return rank == 7 && file == 8;
}

// At most one of each of K, Q, k and q, each with its king and rook on their first squares.
bool castlingFieldFits(const char* t, const char* men) {
    if (std::strcmp(t, "-") == 0) return true;
    if (!*t) return false;
    // men[] runs a8..h8, a7..h1: a1 is 56, e1 60, h1 63; a8 0, e8 4, h8 7.
    struct Right {
        char letter, king;
        int kingAt, rookAt;
    };
    constexpr Right rights[] = {{'K', 'K', 60, 63}, {'Q', 'K', 60, 56}, {'k', 'k', 4, 7}, {'q', 'k', 4, 0}};
    int seen = 0;
    for (; *t; ++t) {
        int k = 0;
        while (k < 4 && rights[k].letter != *t) ++k;
        if (k == 4 || (seen & (1 << k))) return false;
        seen |= 1 << k;
        const char rook = rights[k].king == 'K' ? 'R' : 'r';
        if (men[rights[k].kingAt] != rights[k].king || men[rights[k].rookAt] != rook) return false;
    }
    return true;
}

// "-", or an empty square that a pawn of the side that has just moved passed over in a
// double step from its own second rank: the pawn stands beyond it, its start is empty.
bool enPassantFieldFits(const char* t, const char* men, bool whiteToMove) {
    if (std::strcmp(t, "-") == 0) return true;
    if (std::strlen(t) != 2 || t[0] < 'a' || t[0] > 'h') return false;
    if (t[1] != (whiteToMove ? '6' : '3')) return false;
    const int file = t[0] - 'a';
    const int row = whiteToMove ? 2 : 5;  // of the square, counted from rank 8
    const int beyond = whiteToMove ? row + 1 : row - 1, start = whiteToMove ? row - 1 : row + 1;
    return men[8 * row + file] == '.' && men[8 * beyond + file] == (whiteToMove ? 'p' : 'P') &&
           men[8 * start + file] == '.';
}

FenField checkFenText(const char* fen) {
    char field[96];
    char men[64];
    const char* t = nextField(fen, field, sizeof field);
    if (!readBoardField(field, men)) return FenField::Board;
    t = nextField(t, field, sizeof field);
    if (std::strcmp(field, "w") != 0 && std::strcmp(field, "b") != 0) return FenField::Side;
    const bool whiteToMove = field[0] == 'w';
    t = nextField(t, field, sizeof field);
    if (!field[0]) return FenField::None;
    if (!castlingFieldFits(field, men)) return FenField::Castling;
    t = nextField(t, field, sizeof field);
    if (!field[0]) return FenField::None;
    if (!enPassantFieldFits(field, men, whiteToMove)) return FenField::EnPassant;
    t = nextField(t, field, sizeof field);
    if (!field[0]) return FenField::None;
    if (!allDigits(field, 3)) return FenField::Clocks;
    t = nextField(t, field, sizeof field);
    if (field[0] && !allDigits(field, 6)) return FenField::Clocks;
    t = nextField(t, field, sizeof field);
    return field[0] ? FenField::Clocks : FenField::None;
}

}  // namespace

const char* fenFieldName(FenField field) {
    switch (field) {
        case FenField::Board: return "board";
        case FenField::Side: return "side to move";
        case FenField::Castling: return "castling rights";
        case FenField::EnPassant: return "en passant square";
        case FenField::Clocks: return "clocks";
        default: return "";
    }
}

FenField setUpStrictFen(const char* fen) {
    const FenField wrong = checkFenText(fen);
    if (wrong != FenField::None) return wrong;
    // What the text cannot show: the number of kings, pawns and men, and a king en prise.
    return setUpFen(fen, false, true) ? FenField::None : FenField::Board;
}

bool parseFen(const char* fen, bool report) { return setUpFen(fen, report, true); }
bool parseFenIgnoringCheck(const char* fen) { return setUpFen(fen, true, false); }

std::string writeFen(int fullMove) {
    static const char letters[] = " PpHhBbRrQqKk";
    std::string out;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int p = pos.board[square(file, rank)].piece;
            if (p == EMPTY) {
                ++empty;
                continue;
            }
            if (empty) out += static_cast<char>('0' + empty);
            empty = 0;
            out += letters[p];
        }
        if (empty) out += static_cast<char>('0' + empty);
        if (rank) out += '/';
    }
    out += pos.side == WHITE ? " w " : " b ";
    const size_t castling = out.size();
    if (pos.castleFlags & CASTLE_WK) out += 'K';
    if (pos.castleFlags & CASTLE_WQ) out += 'Q';
    if (pos.castleFlags & CASTLE_BK) out += 'k';
    if (pos.castleFlags & CASTLE_BQ) out += 'q';
    if (out.size() == castling) out += '-';
    out += ' ';
    if (pos.en_pas) {
        out += static_cast<char>('a' + fileOf[pos.en_pas]);
        out += static_cast<char>('1' + rankOf[pos.en_pas]);
    } else {
        out += '-';
    }
    out += ' ' + std::to_string(pos.fifty) + ' ' + std::to_string(fullMove);
    return out;
}
