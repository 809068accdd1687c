// SPDX-License-Identifier: GPL-3.0-or-later
// The book tool's own parts: the record layout and the tally that orders a book so that
// the engine's probe takes the most frequent move.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"

namespace {

void text(char (&field)[8], const char* move) {
    std::memset(field, 0, sizeof field);
    std::strncpy(field, move, sizeof field);
}

struct Move8 {
    char m[8];
    explicit Move8(const char* t) { text(m, t); }
};

// "key:move=frequency" for each record, in file order.
std::string listing(const std::vector<BookEntry>& records) {
    std::string out;
    for (const BookEntry& e : records)
        out += std::to_string(e.key) + ":" + std::string(e.move, strnlen(e.move, 8)) + "=" +
               std::to_string(e.frequency) + " ";
    return out;
}

TEST(BookRecord, LittleEndianLayout) {
    BookEntry e{0x0102030405060708ULL, {}, -2, 0xA0B0C0D0u};
    text(e.move, "e7e8q");
    unsigned char bytes[BOOK_RECORD_SIZE];
    encodeBookRecord(e, bytes);
    const unsigned char expected[BOOK_RECORD_SIZE] = {8, 7, 6, 5, 4, 3, 2, 1, 'e', '7', 'e', '8', 'q', 0, 0, 0,
                                                      0xFE, 0xFF, 0xFF, 0xFF, 0xD0, 0xC0, 0xB0, 0xA0};
    EXPECT_EQ(std::memcmp(bytes, expected, BOOK_RECORD_SIZE), 0);
    const BookEntry back = decodeBookRecord(bytes);
    EXPECT_EQ(back.key, e.key);
    EXPECT_EQ(std::memcmp(back.move, e.move, 8), 0);
    EXPECT_EQ(back.frequency, -2);
    EXPECT_EQ(back.unused, 0xA0B0C0D0u);
}

TEST(BookTally, PositionsInFirstSeenOrderMostFrequentFirstTiesInFirstSeenOrder) {
    BookTally t;
    const Move8 a("a2a3"), b("b2b3"), c("c2c3"), d("d2d4");
    t.add(7, a.m, 1, 0);
    t.add(5, d.m, 1, 2);
    t.add(7, b.m, 1, 1);
    t.add(7, c.m, 1, 2);
    t.add(7, b.m, 1, 1);
    t.add(7, c.m, 1, 0);
    t.add(7, a.m, 1, 2);
    EXPECT_EQ(t.positions(), 2u);
    EXPECT_EQ(t.pairs(), 4u);
    // a, b and c were each played twice: a was seen first.
    EXPECT_EQ(listing(t.records(1, false)), "7:a2a3=2 7:b2b3=2 7:c2c3=2 5:d2d4=1 ");
    // Points: a 0+2, b 1+1, c 2+0, d 2.
    EXPECT_EQ(listing(t.records(1, true)), "7:a2a3=2 7:b2b3=2 7:c2c3=2 5:d2d4=2 ");
    EXPECT_EQ(listing(t.records(2, false)), "7:a2a3=2 7:b2b3=2 7:c2c3=2 ");
    EXPECT_EQ(listing(t.records(3, false)), "");
}

TEST(BookTally, PointsOfZeroAreLeftOutAndFrequenciesSaturate) {
    BookTally t;
    const Move8 a("a2a3"), b("b2b3"), c("c2c3");
    t.add(1, a.m, 1, 0);
    t.add(1, b.m, 1, 1);
    t.add(1, c.m, 3000000000u, 3000000000u);
    t.add(1, c.m, 3000000000u, 3000000000u);  // past the 32-bit limit of the counts too
    EXPECT_EQ(listing(t.records(1, true)), "1:c2c3=2147483647 1:b2b3=1 ");
    EXPECT_EQ(listing(t.records(1, false)), "1:c2c3=2147483647 1:a2a3=1 1:b2b3=1 ");
    EXPECT_EQ(listing(t.records(UINT32_MAX, false)), "1:c2c3=2147483647 ");
}

TEST(BookTally, ManyPositionsKeepTheirCounts) {
    // Enough pairs to make the tables grow several times.
    BookTally t;
    const Move8 a("a2a3"), b("b2b3");
    for (uint64_t k = 0; k < 20000; ++k) t.add(k * 0x9E3779B97F4A7C15ULL, a.m, 1, 0);
    for (uint64_t k = 0; k < 20000; k += 2) t.add(k * 0x9E3779B97F4A7C15ULL, b.m, 3, 0);
    for (uint64_t k = 0; k < 20000; k += 4) t.add(k * 0x9E3779B97F4A7C15ULL, a.m, 4, 0);
    EXPECT_EQ(t.positions(), 20000u);
    EXPECT_EQ(t.pairs(), 30000u);
    const std::vector<BookEntry> r = t.records(1, false);
    ASSERT_EQ(r.size(), 30000u);
    // Position 0 (a: 5, b: 3), position 1 (a: 1), position 2 (b: 3, a: 1).
    EXPECT_EQ(listing({r[0], r[1], r[2], r[3], r[4]}),
              "0:a2a3=5 0:b2b3=3 " + std::to_string(0x9E3779B97F4A7C15ULL) + ":a2a3=1 " +
                  std::to_string(2 * 0x9E3779B97F4A7C15ULL) + ":b2b3=3 " +
                  std::to_string(2 * 0x9E3779B97F4A7C15ULL) + ":a2a3=1 ");
}

TEST(BookTally, GrowsWithTheInputPastFourMillionPairs) {
    // 2^22 pairs were once the most it held; the rest were dropped.
    constexpr uint64_t kPairs = (uint64_t{1} << 22) + 1000;
    const Move8 moves[8] = {Move8("a2a3"), Move8("b2b3"), Move8("c2c3"), Move8("d2d3"),
                            Move8("e2e3"), Move8("f2f3"), Move8("g2g3"), Move8("h2h3")};
    BookTally t;
    bool all = true;
    for (uint64_t i = 0; i < kPairs; ++i) all = t.add((i >> 3) * 0x9E3779B97F4A7C15ULL, moves[i & 7].m, 1, 0) && all;
    EXPECT_TRUE(all);
    EXPECT_EQ(t.pairs(), kPairs);
    EXPECT_EQ(t.positions(), (kPairs + 7) / 8);
    // The last pair is found again rather than added.
    EXPECT_TRUE(t.add(((kPairs - 1) >> 3) * 0x9E3779B97F4A7C15ULL, moves[(kPairs - 1) & 7].m, 1, 0));
    EXPECT_EQ(t.pairs(), kPairs);
}

TEST(BookTally, PastItsMemoryLimitANewPairIsRefusedAndTheTallyKept) {
    const Move8 a("a2a3"), b("b2b3");
    BookTally t;
    constexpr size_t kLimit = 100000;
    t.limitMemory(kLimit);
    uint64_t added = 0;
    while (t.add(added + 1, a.m, 1, 0)) ++added;
    EXPECT_GT(added, 1000u);
    EXPECT_LE(t.memoryBytes(), kLimit);
    EXPECT_EQ(t.pairs(), added);
    // Pairs already there still count; a new one at a known position is refused too.
    EXPECT_TRUE(t.add(1, a.m, 4, 0));
    EXPECT_FALSE(t.add(1, b.m, 1, 0));
    const std::vector<BookEntry> r = t.records(2, false);
    EXPECT_EQ(listing(r), "1:a2a3=5 ");
    EXPECT_EQ(t.records(1, false).size(), added);
}

}  // namespace
