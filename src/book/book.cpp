#include "book/book.h"

#include <cstdio>
#include <cstring>

#include "board/board.h"

std::vector<BookEntry> bookEntries;

namespace {

constexpr size_t RECORD_SIZE = 24;

uint32_t littleEndian32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// A book must hold legal moves; one that leaves the mover's king attacked is passed over.
bool legal(Move m) {
    const int illegal = makeMove(m);
    takeBack();
    return !illegal;
}

}  // namespace

int loadBook() {
    FILE* f = std::fopen("binbook.bin", "rb");
    if (!f) return -1;
    long size = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0) size = 0;
    std::rewind(f);
    const long count = size / static_cast<long>(RECORD_SIZE);
    bookEntries.reserve(static_cast<size_t>(count));
    unsigned char record[RECORD_SIZE];
    for (long i = 0; i < count && std::fread(record, 1, RECORD_SIZE, f) == RECORD_SIZE; ++i) {
        BookEntry e{};
        e.key = static_cast<uint64_t>(littleEndian32(record)) | static_cast<uint64_t>(littleEndian32(record + 4)) << 32;
        std::memcpy(e.move, record + 8, 8);
        e.frequency = static_cast<int32_t>(littleEndian32(record + 16));
        e.unused = littleEndian32(record + 20);
        bookEntries.push_back(e);
    }
    std::fclose(f);
    std::printf("\nwhite book size = %ld bytes, with %zu entries\n", size, bookEntries.size());
    return 0;
}

int bookMoveIndex(const char* text) {
    if (!wellFormedMoveText(text)) {
        char shown[9] = {0};
        std::memcpy(shown, text, 8);  // the field holds 8 bytes, perhaps without a NUL
        std::printf("\nILLEGAL PARSE : %s", shown);
        return -1;
    }
    const int from = square(text[0] - 'a', text[1] - '1');
    const int to = square(text[2] - 'a', text[3] - '1');
    generateMoves();
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) {
        const Move m = pos.moveStack[i].move;
        if (moveFrom(m) == from && moveTo(m) == to) return i;
    }
    return -1;
}

int probeBook() {
    generateMoves();
    int chosen = -1;
    int bestFrequency = 0;
    for (const BookEntry& e : bookEntries) {
        if (e.key != pos.hashkey) continue;
        const int idx = bookMoveIndex(e.move);
        if (idx != -1 && e.frequency > bestFrequency && legal(pos.moveStack[idx].move)) {
            chosen = idx;
            bestFrequency = e.frequency;
        }
    }
    if (chosen == -1) return -1;
    std::printf("\n book hit, freq %d", bestFrequency);
    return chosen;
}
