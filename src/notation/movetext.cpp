// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "notation/notation.h"

namespace {

// Six bytes are used at most: two squares, a promotion letter and the closing 0.
char textBuffer[8];

// Gives 0 unless MF_PROMOTE stands with exactly one piece flag.
char promotionLetter(Move m) {
    switch (m & (MF_PROMOTE | MF_PROMO_Q | MF_PROMO_R | MF_PROMO_B | MF_PROMO_N)) {
        case MF_PROMOTE | MF_PROMO_Q: return 'q';
        case MF_PROMOTE | MF_PROMO_R: return 'r';
        case MF_PROMOTE | MF_PROMO_B: return 'b';
        case MF_PROMOTE | MF_PROMO_N: return 'h';
        default: return 0;
    }
}

}  // namespace

const char* moveToText(Move m) {
    if (m == 0) {
        textBuffer[0] = 0;
        return textBuffer;
    }
    const int from = moveFrom(m), to = moveTo(m);
    textBuffer[0] = static_cast<char>('a' + fileOf[from]);
    textBuffer[1] = static_cast<char>('1' + rankOf[from]);
    textBuffer[2] = static_cast<char>('a' + fileOf[to]);
    textBuffer[3] = static_cast<char>('1' + rankOf[to]);
    // For a move that is no promotion the 0 ends the text here, after four characters.
    textBuffer[4] = (m & MF_PROMOTE) ? promotionLetter(m) : 0;
    textBuffer[5] = 0;
    return textBuffer;
}

int findCoordinateMove(const char* text, int& promoted) {
    promoted = 0;
    // "e2" becomes square(4, 1): file and rank both count from 0.
    const int from = square(text[0] - 'a', text[1] - '1');
    const int to = square(text[2] - 'a', text[3] - '1');
    generateMoves();
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) {
        const Move m = pos.moveStack[i].move;
        if (moveFrom(m) != from || moveTo(m) != to) continue;
        if (!(m & MF_PROMOTE)) return i;
        // "b7b8" without a letter has 0 here, which equals none of q, r, b and h, so such a
        // promotion is not found.
        if (text[4] == promotionLetter(m)) {
            promoted = 1;
            return i;
        }
    }
    return -1;
}

int parseMove(const char* text, int& promoted) {
    promoted = 0;
    if (!wellFormedMoveText(text)) {
        std::printf("\nILLEGAL PARSE : %s", text);
        return -1;
    }
    makeRoomForGameMove();
    settleGamePly();
    const int found = findCoordinateMove(text, promoted);
    if (found < 0) return -1;

    // Generated moves may still be illegal. A nonzero result leaves the move on the board, so it
    // must be taken back before the ply is settled.
    if (makeMove(pos.moveStack[found].move)) {
        takeBack();
        settleGamePly();
        std::fputs("\nillegal move!", stdout);
        // The search may already have set this for a promotion that was then refused.
        promoted = 0;
        return -1;
    }
    settleGamePly();
    return found;
}

bool userMove(const char* text) {
    if (!wellFormedMoveText(text)) {
        std::fputs("\nno pv move", stdout);
        return false;
    }
    // The last 0 always ends the copy; a blank in fifth place is dropped, so "e2e4 " is looked up
    // as "e2e4".
    char copy[6] = {text[0], text[1], text[2], text[3], 0, 0};
    if (text[4] != ' ' && text[4] != 0) copy[4] = text[4];
    int promoted = 0;
    // Index 0 is a valid match, hence the test against -1.
    if (parseMove(copy, promoted) != -1) return true;
    std::printf("\nnot understood%s", text);
    return false;
}
