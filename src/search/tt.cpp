// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "search/search.h"

HashEntry* thash = nullptr;
int64_t numelem = 0;

namespace {
// Whether anything has been stored since the table was made or cleared: clearing a
// table of empty entries would only touch every page of it for nothing.
bool tableUsed = false;

// key % numelem without a 64-bit division, which costs more than the rest of a probe:
// with the 128-bit reciprocal ceil(2^128 / numelem) the remainder comes out of a few
// multiplications, exactly for every 64-bit key and every table size. Compilers
// without 128-bit integers divide.
#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 Wide;
Wide slotReciprocal = 0;

void setSlotReciprocal() { slotReciprocal = numelem > 1 ? ~Wide{0} / static_cast<uint64_t>(numelem) + 1 : 0; }

inline uint64_t slotOf(uint64_t key) {
    const Wide fraction = slotReciprocal * key;  // key / numelem, modulo 1
    const uint64_t n = static_cast<uint64_t>(numelem);
    const Wide bottom = (static_cast<Wide>(static_cast<uint64_t>(fraction)) * n) >> 64;
    const Wide top = static_cast<Wide>(static_cast<uint64_t>(fraction >> 64)) * n;
    return static_cast<uint64_t>((bottom + top) >> 64);
}
#else
void setSlotReciprocal() {}
inline uint64_t slotOf(uint64_t key) { return key % static_cast<uint64_t>(numelem); }
#endif

// A hint that `address` will be read soon; nothing where the compiler has no such hint.
inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}
}  // namespace

uint64_t hashSlot(uint64_t key) { return slotOf(key); }

// 64-bit arithmetic, so that sizes above 2147 MB work as well; 24 bytes are reckoned
// per entry. At least one entry, so that the slot arithmetic never divides by zero.
int64_t entriesFor(int megabytes) {
    const int64_t n = static_cast<int64_t>(megabytes) * 1000000 / 24;
    return n < 1 ? 1 : n;
}

namespace {
int64_t byteLimit = 0;  // 0: ask the system
}  // namespace

void setHashByteLimit(int64_t bytes) { byteLimit = bytes; }

// Half the physical memory: a table that would take more leaves too little for the
// rest of the machine, and is refused like an allocation that failed.
int64_t hashByteLimit() {
    if (byteLimit > 0) return byteLimit;
    const long long physical = platform::physicalMemoryBytes();
    return physical > 0 ? physical / 2 : INT64_MAX;  // no answer: no limit
}

bool allocateHashTable(int megabytes) {
    numelem = entriesFor(megabytes);
    setSlotReciprocal();
    thash = nullptr;
    // calloc hands out empty entries without touching every page of a large table.
    if (numelem <= hashByteLimit() / static_cast<int64_t>(sizeof(HashEntry)))
        thash = static_cast<HashEntry*>(std::calloc(static_cast<size_t>(numelem), sizeof(HashEntry)));
    tableUsed = false;
    return thash != nullptr;
}

void sizeHashTable(int megabytes) {
    const bool made = allocateHashTable(megabytes);
    std::printf("\nnumelem = %lld", static_cast<long long>(numelem));
    if (!made) std::fputs("\nerror assigning thash", stdout);
    std::printf("\nHash size %g kB\n", static_cast<double>(numelem * 24) / 1000.0);
}

void clearHashTable() {
    if (!thash || !tableUsed) return;
    for (int64_t i = 0; i < numelem; ++i) thash[i] = HashEntry{};
    tableUsed = false;
}

void releaseHashTable() {
    std::free(thash);
    thash = nullptr;
}

void prefetchHash() {
    if (thash) prefetch(&thash[slotOf(pos.hashkey)]);
}

HashEntry* probeHash() {
    if (!thash) return nullptr;
    HashEntry* e = &thash[slotOf(pos.hashkey)];
    if (e->keyLow != static_cast<uint32_t>(pos.hashkey) || e->keyHigh != static_cast<uint32_t>(pos.hashkey >> 32))
        return nullptr;
    return e;
}

void storeHash(int plies, int score, int bound, int nullOk, Move move) {
    if (!thash) return;
    HashEntry* e = &thash[slotOf(pos.hashkey)];
    if (plies < e->depth) return;
    tableUsed = true;
    e->keyLow = static_cast<uint32_t>(pos.hashkey);
    e->keyHigh = static_cast<uint32_t>(pos.hashkey >> 32);
    e->depth = static_cast<int16_t>(plies);
    e->score = static_cast<int16_t>(score);
    e->bound = static_cast<int16_t>(bound);
    e->nullOk = static_cast<int16_t>(nullOk ? 1 : 0);
    e->move = move;
}
