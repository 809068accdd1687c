// SPDX-License-Identifier: GPL-3.0-or-later
// The opening book: "binbook.bin", 24-byte little-endian records keyed by the position
// key, read once at start-up and looked up at the start of every search. Beside the
// engine's reading and probing, this holds what the book tool needs: the record layout
// and the tally of (position, move) pairs from games.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

struct BookEntry {
    uint64_t key;
    char move[8];
    int32_t frequency;
    uint32_t unused;
};

extern std::vector<BookEntry> bookEntries;

// A larger book is refused at start-up: the probe scans every record on every search.
constexpr long long BOOK_MAX_BYTES = 256LL << 20;

// 0 when the file was opened, -1 when it could not be, is not a regular file or is
// larger than BOOK_MAX_BYTES (both of which it says).
int loadBook();
// moveStack index of the chosen book move for the current position, or -1.
int probeBook();
// moveStack index of the first generated move with the text's squares, or -1.
int bookMoveIndex(const char* text);

// ---------------------------------------------------------------------------------
// The probe's choice, for the engine and for showing a book
// ---------------------------------------------------------------------------------

// What the probe makes of a record's move text in the current position.
enum class BookMoveStatus { Malformed, NotGenerated, LeavesKingAttacked, Playable };
// Writes nothing; `moveIndex` is the generated move's moveStack index when there is one.
BookMoveStatus checkBookMove(const char* text, int& moveIndex);

// The index in `entries` of the record the probe takes for the current position (the
// highest frequency above 0 among the playable moves, the first such record on ties),
// or -1; `moveIndex` is then its move's moveStack index. With `reportMalformed` every
// malformed move text of the position is written as the probe writes it.
int pickBookRecord(std::span<const BookEntry> entries, bool reportMalformed, int& moveIndex);

// ---------------------------------------------------------------------------------
// Book files
// ---------------------------------------------------------------------------------

constexpr size_t BOOK_RECORD_SIZE = 24;

BookEntry decodeBookRecord(const unsigned char* bytes);
void encodeBookRecord(const BookEntry& e, unsigned char* bytes);

// Calls `visit` for each whole record of the file at `path` in file order; `bytes` is
// the file's length. False when the file cannot be opened or read. With `regularMaxBytes`
// above 0 only a regular file of at most that many bytes is read: an engine that opens
// its book by itself must never wait on a named pipe there.
bool forEachBookRecord(const char* path, const std::function<void(const BookEntry&)>& visit, uint64_t& bytes,
                       long long regularMaxBytes = 0);

// ---------------------------------------------------------------------------------
// Tally of the moves played from each position
// ---------------------------------------------------------------------------------

class BookTally {
public:
    // Counts `plays` more plays of `move` from the position `key`, worth `points` to
    // the mover (2 a win, 1 a draw). Both counts saturate. False when the pair is new
    // and the tally cannot grow: past the memory limit, or the memory cannot be had.
    // The tally is then as it was.
    bool add(uint64_t key, const char (&move)[8], uint32_t plays, uint32_t points);

    // A hint that `add` of this pair follows soon: a tally far larger than the caches
    // spends most of its time waiting for the slots it probes.
    void prefetch(uint64_t key, const char (&move)[8]) const;

    // The tables take at most `bytes` from here on (none beyond the system's at first).
    void limitMemory(size_t bytes) { limit_ = bytes; }
    // The bytes the tables take now.
    size_t memoryBytes() const;

    size_t pairs() const { return pairs_.size(); }
    size_t positions() const { return positionKeys_.size(); }

    // The records of the pairs played at least `minCount` times, with the plays or,
    // `byPoints`, the points as frequency (held at the int32 limit); a frequency of 0
    // is left out. Positions in the order first seen; the records of each position
    // together, the highest frequency first and ties in the order first seen, so that
    // the probe takes the first one.
    std::vector<BookEntry> records(uint32_t minCount, bool byPoints) const;

private:
    struct Pair {
        uint64_t key;
        uint64_t move;      // the 8 bytes of the move text
        uint32_t position;  // order in which the position was first seen
        uint32_t plays, points;
    };
    // The index of the position `key` in positionKeys_, added when new; false when the
    // tables cannot grow.
    bool positionOf(uint64_t key, uint32_t& index);
    bool grow(std::vector<uint64_t>& slots, size_t count);

    // Open addressing over the two vectors of entries, in the order first seen.
    std::vector<Pair> pairs_;
    std::vector<uint64_t> pairSlots_;
    std::vector<uint64_t> positionKeys_;
    std::vector<uint64_t> positionSlots_;
    size_t limit_ = SIZE_MAX;
};
