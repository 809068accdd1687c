// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's transposition table: a power of two of 64-byte buckets, four
// entries each, shared by every search thread without a lock. A bucket keeps the entry
// of the same position, else replaces the one that is oldest and shallowest; the best
// move is kept when a store brings none.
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

constexpr uint32_t fold(uint64_t data) { return static_cast<uint32_t>(data ^ data >> 32); }

// One slot read as a whole; `key` is 0 for a slot whose two words do not belong together
// (or an empty one, whose depth is 0 in any case).
struct Unpacked {
    uint32_t key;
    TTEntry e;
};
Unpacked load(const TTSlot& s) {
    const uint64_t c = s.check.load(std::memory_order_relaxed);
    const uint64_t d = s.data.load(std::memory_order_relaxed);
    Unpacked u;
    u.key = static_cast<uint32_t>(c >> 32) ^ fold(d);
    u.e.depth = static_cast<uint8_t>(c >> 8);
    u.e.ageBound = static_cast<uint8_t>(c);
    u.e.move = static_cast<Move>(static_cast<uint32_t>(d));
    u.e.score = static_cast<int16_t>(static_cast<uint16_t>(d >> 32));
    u.e.eval = static_cast<int16_t>(static_cast<uint16_t>(d >> 48));
    return u;
}
void save(TTSlot& s, uint32_t key, const TTEntry& e) {
    const uint64_t d = static_cast<uint64_t>(static_cast<uint32_t>(e.move)) |
                       static_cast<uint64_t>(static_cast<uint16_t>(e.score)) << 32 |
                       static_cast<uint64_t>(static_cast<uint16_t>(e.eval)) << 48;
    const uint64_t c = static_cast<uint64_t>(key ^ fold(d)) << 32 | static_cast<uint64_t>(e.depth) << 8 | e.ageBound;
    s.data.store(d, std::memory_order_relaxed);
    s.check.store(c, std::memory_order_relaxed);
}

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

bool ttProbe(uint64_t key, TTEntry& out) {
    if (!table) return false;
    const uint32_t k = highKey(key);
    for (const TTSlot& s : bucketOf(key).entry) {
        const Unpacked u = load(s);
        if (u.e.depth != 0 && u.key == k) {
            out = u.e;
            return true;
        }
    }
    return false;
}

void ttStore(uint64_t key, int depth, int score, int eval, int bound, Move move, int ply) {
    if (!table) return;
    const uint32_t k = highKey(key);
    TTBucket& b = bucketOf(key);
    TTSlot* slot = &b.entry[0];
    Unpacked old = load(*slot);
    int worst = 1 << 30;
    for (TTSlot& s : b.entry) {
        const Unpacked u = load(s);
        if (u.e.depth == 0 || u.key == k) {
            slot = &s;
            old = u;
            break;
        }
        // Keep deep and fresh entries; replace the least worth of the others.
        const int worth = u.e.depth - 4 * staleness(u.e);
        if (worth < worst) {
            worst = worth;
            slot = &s;
            old = u;
        }
    }
    const bool same = old.e.depth != 0 && old.key == k;
    // An entry of the same position keeps its deeper bound unless this one is exact.
    if (same && bound != BOUND_EXACT && depth + 3 < old.e.depth - 1 && entryAge(old.e) == age) return;
    TTEntry e;
    e.move = !same || move != 0 ? move : old.e.move;
    e.score = static_cast<int16_t>(scoreToTT(score, ply));
    e.eval = static_cast<int16_t>(eval);
    const int d = depth < 0 ? 0 : depth > 250 ? 250 : depth;
    e.depth = static_cast<uint8_t>(d + 1);
    e.ageBound = static_cast<uint8_t>(age << 2 | bound);
    save(*slot, k, e);
}

int ttHashfull() {
    if (!table) return 0;
    const uint64_t sample = bucketMask + 1 < 250 ? bucketMask + 1 : 250;
    int used = 0, total = 0;
    for (uint64_t i = 0; i < sample; ++i)
        for (const TTSlot& s : table[i].entry) {
            ++total;
            const TTEntry e = load(s).e;
            if (e.depth != 0 && entryAge(e) == age) ++used;
        }
    return total ? used * 1000 / total : 0;
}

}  // namespace strong
