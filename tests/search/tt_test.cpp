// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the transposition table: sizing and its report, the slot of a key, the
// depth-preferred store and clearing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "search/search.h"
#include "support/fixtures.h"

namespace {

// Drops the current table first, so that sizing starts from none, and returns what sizeHashTable
// prints.
std::string sizedTable(int megabytes) {
    releaseHashTable();
    return captureStdout([megabytes] { sizeHashTable(megabytes); });
}

// Finds the slot by plain remainder, independently of hashSlot. It needs an allocated table, and
// the reference is good only until that table is released.
HashEntry& slotOf(uint64_t key) { return thash[key % static_cast<uint64_t>(numelem)]; }

// storeHash takes its key from the position, so this overwrites pos.hashkey and leaves it that
// way; the key then no longer matches the board.
void storeAt(uint64_t key, int plies, int score, int bound, int nullOk, Move move) {
    pos.hashkey = key;
    storeHash(plies, score, bound, nullOk, move);
}

// The counts follow from 1000000 bytes per megabyte and 24 bytes per entry, rounded down: 4000000
// / 24 gives 166666. The report shows the size actually used, 166666 * 24 = 3999984 bytes, printed
// as 3999.98 kB.
TEST(HashSize, EntriesAndReportFollowTheMegabytes) {
    struct Case {
        int megabytes;
        int64_t entries;
        const char* report;
    } cases[] = {
        {4, 166666, "\nnumelem = 166666\nHash size 3999.98 kB\n"},
        {16, 666666, "\nnumelem = 666666\nHash size 16000 kB\n"},
        {512, 21333333, "\nnumelem = 21333333\nHash size 512000 kB\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        EXPECT_EQ(sizedTable(c.megabytes), c.report);
        EXPECT_EQ(numelem, c.entries);
        ASSERT_NE(thash, nullptr);
        // Reaches the last entry, so the table must be usable to its end and start out empty.
        EXPECT_EQ(slotOf(numelem - 1).bound, BOUND_EMPTY);
    }
    // Gives back the 512 MB table and leaves the small size that the HashTable fixture can reuse.
    sizedTable(4);
}

// Sizes above 2147 MB overflow 32-bit arithmetic; they are counted, not allocated, here.
TEST(HashSize, LargeSizesAreCountedIn64Bits) {
    EXPECT_EQ(entriesFor(4096), 170666666);
    // Here the entry count itself, not just the byte count, is beyond a signed 32-bit integer.
    EXPECT_EQ(entriesFor(100000), 4166666666LL);
    // Zero megabytes still yields one entry, so a remainder by the entry count never divides by
    // zero.
    EXPECT_EQ(entriesFor(0), 1);
}

// The slot arithmetic without division agrees with key % numelem for every size class,
// the one-entry table included, on keys near multiples of the size, at both ends of the
// 64-bit range and spread over it.
TEST(HashSize, SlotIsTheKeyModuloTheEntries) {
    for (int megabytes : {0, 1, 4, 16, 100, 512}) {
        releaseHashTable();
        ASSERT_TRUE(allocateHashTable(megabytes));
        const uint64_t n = static_cast<uint64_t>(numelem);
        std::vector<uint64_t> keys = {0, 1, n - 1, n, n + 1, 2 * n - 1, ~0ULL, ~0ULL - n, 1ULL << 63};
        for (uint64_t k = n; k < (1ULL << 62); k *= 7) keys.insert(keys.end(), {k - 1, k, k + 1});
        // Seeding from the size gives each size its own sequence, the same on every run, so a
        // failing key can be reproduced.
        Lcg rng{static_cast<uint64_t>(megabytes) + 5};
        for (int i = 0; i < 20000; ++i)
            keys.push_back((static_cast<uint64_t>(rng.next()) << 32) ^ rng.next() ^ (static_cast<uint64_t>(rng.next()) << 61));
        for (uint64_t key : keys) ASSERT_EQ(hashSlot(key), key % n) << "key " << key << " entries " << n;
    }
    sizedTable(4);
}

// A table beyond the memory limit is not allocated: the failure message, no table.
TEST(HashSize, SizesBeyondTheMemoryLimitAreRefused) {
    EXPECT_GT(hashByteLimit(), 1000000000);  // every machine here has gigabytes
    // The limit is in bytes and sits between the two requests: 8333333 entries need 199999992
    // bytes and are refused, while 4166666 need 99999984 and just fit.
    setHashByteLimit(100 * 1000000);
    EXPECT_EQ(sizedTable(200), "\nnumelem = 8333333\nerror assigning thash\nHash size 200000 kB\n");
    EXPECT_EQ(thash, nullptr);
    EXPECT_EQ(sizedTable(100), "\nnumelem = 4166666\nHash size 100000 kB\n");
    EXPECT_NE(thash, nullptr);
    setHashByteLimit(0);
    sizedTable(4);
}

// Each test starts with an empty table of 166666 entries. The table is kept between tests and
// merely cleared, and it is allocated anew only when absent or of another size.
class HashTable : public testing::Test {
protected:
    void SetUp() override {
        setUp(START_FEN);
        if (!thash || numelem != 166666) sizedTable(4);
        clearHashTable();
    }
    // The tests plant arbitrary keys in the position but leave the board alone, so the right key
    // can be computed again from the pieces.
    void TearDown() override { pos.hashkey = keyFromScratch(); }
};

TEST_F(HashTable, StoreWritesTheWholeEntry) {
    const uint64_t key = 0x123456789ABCDEF0ULL;
    // A nullOk of 5 is passed to show that the entry keeps only 0 or 1.
    storeAt(key, 7, -9997, BOUND_UPPER, 5, makeMoveCode(E2, E4, MF_DOUBLE));
    const HashEntry& e = slotOf(key);
    EXPECT_EQ(e.keyLow, 0x9ABCDEF0u);
    EXPECT_EQ(e.keyHigh, 0x12345678u);
    EXPECT_EQ(e.depth, 7);
    EXPECT_EQ(e.score, -9997);
    EXPECT_EQ(e.bound, BOUND_UPPER);
    EXPECT_EQ(e.nullOk, 1);
    EXPECT_EQ(e.move, makeMoveCode(E2, E4, MF_DOUBLE));
    // Equal depth allows the overwrite, and e refers to the slot itself, so the checks below see
    // the second store.
    storeAt(key, 7, 9999, BOUND_LOWER, 0, 0);
    EXPECT_EQ(e.score, 9999);
    EXPECT_EQ(e.nullOk, 0);
}

// Subtracting a multiple of the entry count keeps the slot. Taking off n changes the low half
// without a borrow from the high one; taking off n << 32 leaves the low half as it was. Each miss
// therefore differs in one half alone.
TEST_F(HashTable, ProbeHitsOnlyOnBothKeyHalves) {
    const uint64_t key = 0xFFFFFFFFFFFFFFF0ULL;  // above 2^63: the slot is an unsigned remainder
    storeAt(key, 3, 42, BOUND_EXACT, 1, 0);
    const uint64_t n = static_cast<uint64_t>(numelem);
    struct Case {
        const char* name;
        uint64_t key;
        bool hit;
    } cases[] = {
        {"same key", key, true},
        {"same slot, other low half", key - n, false},
        {"same slot, other high half", key - (n << 32), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Confirms that the keys share a slot; otherwise a miss could come from looking elsewhere
        // and would prove nothing about the key comparison.
        ASSERT_EQ(&slotOf(c.key), &slotOf(key));
        pos.hashkey = c.key;
        const HashEntry* e = probeHash();
        EXPECT_EQ(e != nullptr, c.hit);
        if (e) {
            EXPECT_EQ(e->score, 42);
        }
    }
}

// Depth alone decides: an equal or deeper store wins even for another position, and a shallower
// one loses even for the same position.
TEST_F(HashTable, StoreReplacesOnlyAtEqualOrGreaterDepth) {
    const uint64_t a = 1000, b = a + static_cast<uint64_t>(numelem);  // one slot, two positions
    struct Case {
        const char* name;
        int oldDepth;  // -1: the slot is empty
        uint64_t key;
        int newDepth;
        bool replaced;
    } cases[] = {
        {"empty slot, depth 0", -1, a, 0, true},
        {"same depth, same position", 3, a, 3, true},
        {"same depth, other position", 3, b, 3, true},
        {"deeper, other position", 2, b, 5, true},
        {"shallower, same position", 3, a, 2, false},
        {"shallower, other position", 3, b, 2, false},
        {"depth 0 over depth 0", 0, b, 0, true},
        {"depth 0 over depth 1", 1, b, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearHashTable();
        // A depth of -1 skips this store, so the row meets an empty slot.
        if (c.oldDepth >= 0) storeAt(a, c.oldDepth, 11, BOUND_EXACT, 1, 111);
        storeAt(c.key, c.newDepth, 22, BOUND_LOWER, 0, 222);
        // Keys a and b are one table length apart, so this slot shows the outcome whichever of
        // them was stored last.
        const HashEntry& e = slotOf(a);
        if (c.replaced) {
            // The low halves, 1000 and 167666, tell which position holds the slot.
            EXPECT_EQ(e.keyLow, static_cast<uint32_t>(c.key));
            EXPECT_EQ(e.depth, c.newDepth);
            EXPECT_EQ(e.score, 22);
            EXPECT_EQ(e.move, 222);
        } else {
            EXPECT_EQ(e.keyLow, static_cast<uint32_t>(a));
            EXPECT_EQ(e.depth, c.oldDepth);
            EXPECT_EQ(e.score, 11);
            EXPECT_EQ(e.move, 111);
        }
    }
}

TEST_F(HashTable, ClearEmptiesEveryEntryAndKeepsTheTable) {
    const HashEntry* table = thash;
    // Covers the first and last slots too. Key 0 leaves both key halves zero, as in an empty
    // entry, so there the depth, score and bound must reveal a leftover.
    for (uint64_t key : {uint64_t{0}, uint64_t{5}, static_cast<uint64_t>(numelem - 1), uint64_t{0xDEADBEEFCAFE}})
        storeAt(key, 9, 300, BOUND_EXACT, 1, 77);
    clearHashTable();
    EXPECT_EQ(thash, table);
    EXPECT_EQ(numelem, 166666);
    for (int64_t i = 0; i < numelem; ++i) {
        const HashEntry& e = thash[i];
        if (e.keyLow || e.keyHigh || e.depth || e.score || e.bound) {
            ADD_FAILURE() << "entry " << i << " not empty";
            // One report is enough; a clear that did nothing should not print a failure for each
            // leftover entry.
            break;
        }
    }
    // Key 5 was stored above, so a surviving entry would be found here.
    pos.hashkey = 5;
    EXPECT_EQ(probeHash(), nullptr);
}

}  // namespace
