// SPDX-License-Identifier: GPL-3.0-or-later
#include "book/book.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "platform/platform.h"

// Holds the book's records in one vector, filled once by loading and then scanned from start to
// end by each probe. A record counts only when its key equals that of the current position. Its
// move text is then matched against freshly generated moves, so callers get an index into the move
// stack, which refers to the position it was probed in.
std::vector<BookEntry> bookEntries;

namespace {

// A book must hold legal moves; one that leaves the mover's king attacked is passed over.
bool legal(Move m) {
    // The move is taken back even when makeMove reports it illegal, since it stands on the board
    // in both cases.
    const int illegal = makeMove(m);
    takeBack();
    return !illegal;
}

// The first generated move with the squares of well-formed text, or -1.
int generatedIndex(const char* text) {
    // Nothing is range-checked here, so callers test the text with wellFormedMoveText first; "e2"
    // gives file 4, rank 1.
    const int from = square(text[0] - 'a', text[1] - '1');
    const int to = square(text[2] - 'a', text[3] - '1');
    generateMoves();
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) {
        const Move m = pos.moveStack[i].move;
        if (moveFrom(m) == from && moveTo(m) == to) return i;
    }
    return -1;
}

void reportMalformed(const char* text) {
    char shown[9] = {0};
    std::memcpy(shown, text, 8);  // the field holds 8 bytes, perhaps without a NUL
    std::printf("\nILLEGAL PARSE : %s", shown);
}

}  // namespace

int loadBook() {
    platform::ReadOpen status;
    FILE* f = platform::openRegularFile("binbook.bin", BOOK_MAX_BYTES, status);
    if (status == platform::ReadOpen::NotRegular) std::printf("\nbinbook.bin is not a regular file: no book\n");
    if (status == platform::ReadOpen::TooLarge) std::printf("\nbinbook.bin is larger than %lld bytes: no book\n", BOOK_MAX_BYTES);
    if (!f) return -1;
    long size = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0) size = 0;
    std::rewind(f);
    // Whole records only: 50 bytes give 2 records and the last 2 bytes are ignored.
    const long count = size / static_cast<long>(BOOK_RECORD_SIZE);
    bookEntries.reserve(static_cast<size_t>(count));
    unsigned char record[BOOK_RECORD_SIZE];
    for (long i = 0; i < count && std::fread(record, 1, BOOK_RECORD_SIZE, f) == BOOK_RECORD_SIZE; ++i)
        bookEntries.push_back(decodeBookRecord(record));
    std::fclose(f);
    std::printf("\nwhite book size = %ld bytes, with %zu entries\n", size, bookEntries.size());
    return 0;
}

// Does not test legality, so the index may be of a move that leaves the king attacked.
int bookMoveIndex(const char* text) {
    if (!wellFormedMoveText(text)) {
        reportMalformed(text);
        return -1;
    }
    return generatedIndex(text);
}

BookMoveStatus checkBookMove(const char* text, int& moveIndex) {
    moveIndex = -1;
    if (!wellFormedMoveText(text)) return BookMoveStatus::Malformed;
    moveIndex = generatedIndex(text);
    if (moveIndex == -1) return BookMoveStatus::NotGenerated;
    // moveIndex stays set for LeavesKingAttacked too, so callers must go by the status.
    return legal(pos.moveStack[moveIndex].move) ? BookMoveStatus::Playable : BookMoveStatus::LeavesKingAttacked;
}

int pickBookRecord(std::span<const BookEntry> entries, bool report, int& moveIndex) {
    generateMoves();
    int chosen = -1;
    int bestFrequency = 0;
    moveIndex = -1;
    for (size_t r = 0; r < entries.size(); ++r) {
        const BookEntry& e = entries[r];
        if (e.key != pos.hashkey) continue;
        int idx = -1;
        const BookMoveStatus status = checkBookMove(e.move, idx);
        if (status == BookMoveStatus::Malformed && report) reportMalformed(e.move);
        // The strict comparison keeps the earlier record on ties: playable frequencies 5, 9, 9
        // choose the second. Starting from 0, it also passes over zero and negative frequencies.
        if (status == BookMoveStatus::Playable && e.frequency > bestFrequency) {
            chosen = static_cast<int>(r);
            moveIndex = idx;
            bestFrequency = e.frequency;
        }
    }
    return chosen;
}

int probeBook() {
    int moveIndex = -1;
    const int chosen = pickBookRecord(bookEntries, true, moveIndex);
    if (chosen == -1) return -1;
    std::printf("\n book hit, freq %d", bookEntries[static_cast<size_t>(chosen)].frequency);
    return moveIndex;
}
