// Book files for the book tool: the record layout, reading a whole file, writing one
// safely, and the tally of moves from which a book is made.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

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

bool writeAll(FILE* f, std::span<const BookEntry> records) {
    unsigned char buffer[WRITE_CHUNK * BOOK_RECORD_SIZE];
    for (size_t done = 0; done < records.size();) {
        const size_t n = std::min(WRITE_CHUNK, records.size() - done);
        for (size_t i = 0; i < n; ++i) encodeBookRecord(records[done + i], buffer + i * BOOK_RECORD_SIZE);
        if (std::fwrite(buffer, BOOK_RECORD_SIZE, n, f) != n) return false;
        done += n;
    }
    if (std::fflush(f) != 0) return false;
    // The data reaches the disk before the rename makes it the book.
    if (!platform::syncFile(f)) return false;
    return true;
}

std::string systemError() { return std::strerror(errno); }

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

bool forEachBookRecord(const char* path, const std::function<void(const BookEntry&)>& visit, uint64_t& bytes) {
    bytes = 0;
    FILE* f = platform::openFile(path, "rb");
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

bool writeBookFile(const std::string& path, std::span<const BookEntry> records, std::string& error) {
    // A name of its own beside `path`, never a file that is already there.
    const auto start = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string temp;
    FILE* f = nullptr;
    for (unsigned attempt = 0; attempt < 100 && !f; ++attempt) {
        temp = path + ".tmp-" + std::to_string((start + attempt) % 1000000000ULL);
        f = platform::createNewFile(temp.c_str());
        if (!f && errno != EEXIST) break;
    }
    if (!f) {
        error = "cannot create " + temp + ": " + systemError();
        return false;
    }
    bool ok = writeAll(f, records);
    if (!ok) error = "cannot write " + temp + ": " + systemError();
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = "cannot write " + temp + ": " + systemError();
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(platform::filePath(temp), platform::filePath(path), ec);
        if (ec) {
            ok = false;
            error = "cannot replace " + path + ": " + ec.message();
        }
    }
    if (!ok) std::filesystem::remove(platform::filePath(temp), ec);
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

// Slots for `count` entries at a load of at most one half.
void resize(std::vector<uint64_t>& slots, size_t count) {
    size_t n = 1024;
    while (n < 2 * count) n *= 2;
    slots.assign(n, 0);
}

void insert(std::vector<uint64_t>& slots, size_t index, uint64_t hash) {
    const size_t mask = slots.size() - 1;
    size_t s = static_cast<size_t>(hash) & mask;
    while (slots[s]) s = (s + 1) & mask;
    slots[s] = slotValue(index, hash);
}

}  // namespace

uint32_t BookTally::positionOf(uint64_t key) {
    const uint64_t hash = mix(key, 0);
    if (2 * (positionKeys_.size() + 1) > positionSlots_.size()) {
        resize(positionSlots_, positionKeys_.size() + 1);
        for (size_t i = 0; i < positionKeys_.size(); ++i) insert(positionSlots_, i, mix(positionKeys_[i], 0));
    }
    const size_t mask = positionSlots_.size() - 1;
    size_t s = static_cast<size_t>(hash) & mask;
    for (; positionSlots_[s]; s = (s + 1) & mask) {
        const uint64_t slot = positionSlots_[s];
        if (sameHash(slot, hash) && positionKeys_[slotIndex(slot)] == key) return static_cast<uint32_t>(slotIndex(slot));
    }
    positionSlots_[s] = slotValue(positionKeys_.size(), hash);
    positionKeys_.push_back(key);
    return static_cast<uint32_t>(positionKeys_.size() - 1);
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
    if (2 * (pairs_.size() + 1) > pairSlots_.size()) {
        resize(pairSlots_, pairs_.size() + 1);
        for (size_t i = 0; i < pairs_.size(); ++i) insert(pairSlots_, i, mix(pairs_[i].key, pairs_[i].move));
    }
    const size_t mask = pairSlots_.size() - 1;
    size_t s = static_cast<size_t>(hash) & mask;
    for (; pairSlots_[s]; s = (s + 1) & mask) {
        const uint64_t slot = pairSlots_[s];
        if (!sameHash(slot, hash)) continue;
        Pair& p = pairs_[slotIndex(slot)];
        if (p.key == key && p.move == word) {
            p.plays = saturatingAdd(p.plays, plays);
            p.points = saturatingAdd(p.points, points);
            return true;
        }
    }
    if (pairs_.size() >= MAX_PAIRS) return false;
    pairSlots_[s] = slotValue(pairs_.size(), hash);
    pairs_.push_back({key, word, positionOf(key), plays, points});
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
