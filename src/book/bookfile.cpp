// SPDX-License-Identifier: GPL-3.0-or-later
// Book files for the book tool: the record layout, reading a whole file, and the tally
// of moves from which a book is made.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "book/book.h"
#include "platform/platform.h"

namespace {

uint32_t get32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

void put32(unsigned char* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t moveWord(const char (&move)[8]) {
    uint64_t w = 0;
    std::memcpy(&w, move, sizeof w);
    return w;
}

// Records written per call; a book of millions of records needs no buffer of its size.
constexpr size_t WRITE_CHUNK = 4096;

}  // namespace

BookEntry decodeBookRecord(const unsigned char* b) {
    BookEntry e{};
    e.key = static_cast<uint64_t>(get32(b)) | static_cast<uint64_t>(get32(b + 4)) << 32;
    std::memcpy(e.move, b + 8, 8);
    e.frequency = static_cast<int32_t>(get32(b + 16));
    e.unused = get32(b + 20);
    return e;
}

void encodeBookRecord(const BookEntry& e, unsigned char* b) {
    put32(b, static_cast<uint32_t>(e.key));
    put32(b + 4, static_cast<uint32_t>(e.key >> 32));
    std::memcpy(b + 8, e.move, 8);
    put32(b + 16, static_cast<uint32_t>(e.frequency));
    put32(b + 20, e.unused);
}

bool forEachBookRecord(const char* path, const std::function<void(const BookEntry&)>& visit, uint64_t& bytes,
                       long long regularMaxBytes) {
    bytes = 0;
    platform::ReadOpen status;
    FILE* f = regularMaxBytes > 0 ? platform::openRegularFile(path, regularMaxBytes, status)
                                  : platform::openFile(path, "rb");
    if (!f) return false;
    unsigned char buffer[WRITE_CHUNK * BOOK_RECORD_SIZE];
    size_t held = 0;
    for (;;) {
        const size_t got = std::fread(buffer + held, 1, sizeof buffer - held, f);
        bytes += got;
        held += got;
        const size_t whole = held / BOOK_RECORD_SIZE;
        for (size_t i = 0; i < whole; ++i) visit(decodeBookRecord(buffer + i * BOOK_RECORD_SIZE));
        std::memmove(buffer, buffer + whole * BOOK_RECORD_SIZE, held - whole * BOOK_RECORD_SIZE);
        held -= whole * BOOK_RECORD_SIZE;
        if (got == 0) break;
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// ---------------------------------------------------------------------------------

namespace {

uint32_t saturatingAdd(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }

uint64_t mix(uint64_t key, uint64_t move) {
    uint64_t z = key ^ (move * 0x9E3779B97F4A7C15ULL);
    z ^= z >> 31;
    z *= 0xBF58476D1CE4E5B9ULL;
    z ^= z >> 29;
    return z;
}

// A slot holds the index + 1 of its entry in the low half (0: free) and the high half
// of the entry's hash, so that a probe seldom has to look at an entry that differs.
uint64_t slotValue(size_t index, uint64_t hash) { return (hash & 0xFFFFFFFF00000000ULL) | (index + 1); }
size_t slotIndex(uint64_t slot) { return static_cast<size_t>(slot & 0xFFFFFFFFu) - 1; }
bool sameHash(uint64_t slot, uint64_t hash) { return (slot ^ hash) >> 32 == 0; }

// Slot tables have a power of two of slots, for `count` entries at a load of at most
// one half.
size_t slotsFor(size_t count) {
    size_t n = 1024;
    while (n < 2 * count) n *= 2;
    return n;
}

void insert(std::vector<uint64_t>& slots, size_t index, uint64_t hash) {
    const size_t mask = slots.size() - 1;
    size_t s = static_cast<size_t>(hash) & mask;
    while (slots[s]) s = (s + 1) & mask;
    slots[s] = slotValue(index, hash);
}

// A slot keeps an index in 32 bits, with 0 for a free slot.
constexpr size_t MAX_ENTRIES = 0xFFFFFFFEu;

// Room for one more entry in `v` by doubling it, while the tables then take no more
// than `limit` bytes in all (the old and the new block are both held while it moves);
// false when that or the memory is not to be had.
template <class T>
bool roomForOne(std::vector<T>& v, size_t held, size_t limit) {
    if (v.size() >= MAX_ENTRIES) return false;
    if (v.size() < v.capacity()) return true;
    const size_t more = std::max<size_t>(1024, 2 * v.capacity());
    if (more > (limit - std::min(limit, held)) / sizeof(T)) return false;
    try {
        v.reserve(more);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

size_t BookTally::memoryBytes() const {
    return pairs_.capacity() * sizeof(Pair) +
           (pairSlots_.capacity() + positionKeys_.capacity() + positionSlots_.capacity()) * sizeof(uint64_t);
}

// New slots for `count` entries, empty; false (the old ones kept) when they cannot be had.
bool BookTally::grow(std::vector<uint64_t>& slots, size_t count) {
    const size_t n = slotsFor(count);
    const size_t held = memoryBytes();
    if (n > (limit_ - std::min(limit_, held)) / sizeof(uint64_t)) return false;
    try {
        std::vector<uint64_t> fresh(n, 0);
        slots.swap(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool BookTally::positionOf(uint64_t key, uint32_t& index) {
    const uint64_t hash = mix(key, 0);
    if (!positionSlots_.empty()) {
        const size_t mask = positionSlots_.size() - 1;
        for (size_t s = static_cast<size_t>(hash) & mask; positionSlots_[s]; s = (s + 1) & mask) {
            const uint64_t slot = positionSlots_[s];
            if (sameHash(slot, hash) && positionKeys_[slotIndex(slot)] == key) {
                index = static_cast<uint32_t>(slotIndex(slot));
                return true;
            }
        }
    }
    if (!roomForOne(positionKeys_, memoryBytes(), limit_)) return false;
    if (2 * (positionKeys_.size() + 1) > positionSlots_.size()) {
        if (!grow(positionSlots_, positionKeys_.size() + 1)) return false;
        for (size_t i = 0; i < positionKeys_.size(); ++i) insert(positionSlots_, i, mix(positionKeys_[i], 0));
    }
    index = static_cast<uint32_t>(positionKeys_.size());
    insert(positionSlots_, index, hash);
    positionKeys_.push_back(key);
    return true;
}

void BookTally::prefetch(uint64_t key, const char (&move)[8]) const {
#if defined(__GNUC__) || defined(__clang__)
    if (pairSlots_.empty() || positionSlots_.empty()) return;
    __builtin_prefetch(&pairSlots_[static_cast<size_t>(mix(key, moveWord(move))) & (pairSlots_.size() - 1)]);
    __builtin_prefetch(&positionSlots_[static_cast<size_t>(mix(key, 0)) & (positionSlots_.size() - 1)]);
#else
    (void)key;
    (void)move;
#endif
}

bool BookTally::add(uint64_t key, const char (&move)[8], uint32_t plays, uint32_t points) {
    const uint64_t word = moveWord(move);
    const uint64_t hash = mix(key, word);
    if (!pairSlots_.empty()) {
        const size_t mask = pairSlots_.size() - 1;
        for (size_t s = static_cast<size_t>(hash) & mask; pairSlots_[s]; s = (s + 1) & mask) {
            const uint64_t slot = pairSlots_[s];
            if (!sameHash(slot, hash)) continue;
            Pair& p = pairs_[slotIndex(slot)];
            if (p.key == key && p.move == word) {
                p.plays = saturatingAdd(p.plays, plays);
                p.points = saturatingAdd(p.points, points);
                return true;
            }
        }
    }
    // A new pair: every table it needs grows first, so that a failure leaves none changed.
    if (!roomForOne(pairs_, memoryBytes(), limit_)) return false;
    if (2 * (pairs_.size() + 1) > pairSlots_.size()) {
        if (!grow(pairSlots_, pairs_.size() + 1)) return false;
        for (size_t i = 0; i < pairs_.size(); ++i) insert(pairSlots_, i, mix(pairs_[i].key, pairs_[i].move));
    }
    uint32_t position = 0;
    if (!positionOf(key, position)) return false;
    insert(pairSlots_, pairs_.size(), hash);
    pairs_.push_back({key, word, position, plays, points});
    return true;
}

std::vector<BookEntry> BookTally::records(uint32_t minCount, bool byPoints) const {
    struct Row {
        uint32_t position, seen;
        BookEntry entry;
    };
    std::vector<Row> rows;
    for (size_t i = 0; i < pairs_.size(); ++i) {
        const Pair& p = pairs_[i];
        const uint32_t value = byPoints ? p.points : p.plays;
        if (p.plays < minCount || value == 0) continue;
        BookEntry e{p.key, {}, static_cast<int32_t>(std::min<uint32_t>(value, INT32_MAX)), 0};
        std::memcpy(e.move, &p.move, sizeof e.move);
        rows.push_back({p.position, static_cast<uint32_t>(i), e});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.position != b.position) return a.position < b.position;
        if (a.entry.frequency != b.entry.frequency) return a.entry.frequency > b.entry.frequency;
        return a.seen < b.seen;
    });
    std::vector<BookEntry> out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.push_back(r.entry);
    return out;
}
