// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's transposition table: a power of two of 64-byte buckets, four
// entries each. A bucket keeps the entry of the same position, else replaces the one
// that is oldest and shallowest; the best move is kept when a store brings none.
#include <cstring>
#include <new>

#include "strong/strong.h"

namespace strong {
namespace {

TTBucket* table = nullptr;
uint64_t bucketMask = 0;
uint8_t age = 0;  // six bits

constexpr uint32_t highKey(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
TTBucket& bucketOf(uint64_t key) { return table[key & bucketMask]; }
int entryAge(const TTEntry& e) { return e.ageBound >> 2; }
// How many searches ago the entry was written.
int staleness(const TTEntry& e) { return (age - entryAge(e)) & 63; }

}  // namespace

bool ttResize(int megabytes) {
    if (megabytes < 1 || megabytes > MAX_HASH_MB) return false;
    uint64_t buckets = 1;
    while (buckets * 2 * sizeof(TTBucket) <= static_cast<uint64_t>(megabytes) << 20) buckets *= 2;
    const long long limit = io::memoryLimitBytes();
    if (limit > 0 && buckets * sizeof(TTBucket) > static_cast<uint64_t>(limit)) return false;
    auto* fresh = new (std::nothrow) TTBucket[buckets];
    if (!fresh) return false;
    delete[] table;
    table = fresh;
    bucketMask = buckets - 1;
    ttClear();
    return true;
}

void ttClear() {
    if (table) std::memset(static_cast<void*>(table), 0, (bucketMask + 1) * sizeof(TTBucket));
    age = 0;
}

void ttNewSearch() { age = (age + 1) & 63; }

const TTEntry* ttProbe(uint64_t key) {
    if (!table) return nullptr;
    const uint32_t k = highKey(key);
    for (const TTEntry& e : bucketOf(key).entry)
        if (e.depth != 0 && e.key == k) return &e;
    return nullptr;
}

void ttStore(uint64_t key, int depth, int score, int eval, int bound, Move move, int ply) {
    if (!table) return;
    const uint32_t k = highKey(key);
    TTBucket& b = bucketOf(key);
    TTEntry* slot = &b.entry[0];
    int worst = 1 << 30;
    for (TTEntry& e : b.entry) {
        if (e.depth == 0 || e.key == k) {
            slot = &e;
            break;
        }
        // Keep deep and fresh entries; replace the least worth of the others.
        const int worth = e.depth - 4 * staleness(e);
        if (worth < worst) {
            worst = worth;
            slot = &e;
        }
    }
    const bool same = slot->depth != 0 && slot->key == k;
    // An entry of the same position keeps its deeper bound unless this one is exact.
    if (same && bound != BOUND_EXACT && depth + 3 < slot->depth - 1 && entryAge(*slot) == age) return;
    if (!same || move != 0) slot->move = move;
    slot->key = k;
    slot->score = static_cast<int16_t>(scoreToTT(score, ply));
    slot->eval = static_cast<int16_t>(eval);
    const int d = depth < 0 ? 0 : depth > 250 ? 250 : depth;
    slot->depth = static_cast<uint8_t>(d + 1);
    slot->ageBound = static_cast<uint8_t>(age << 2 | bound);
}

int ttHashfull() {
    if (!table) return 0;
    const uint64_t sample = bucketMask + 1 < 250 ? bucketMask + 1 : 250;
    int used = 0, total = 0;
    for (uint64_t i = 0; i < sample; ++i)
        for (const TTEntry& e : table[i].entry) {
            ++total;
            if (e.depth != 0 && entryAge(e) == age) ++used;
        }
    return total ? used * 1000 / total : 0;
}

}  // namespace strong
