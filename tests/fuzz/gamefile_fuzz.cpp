// SPDX-License-Identifier: GPL-3.0-or-later
// Game files for `vorn book build`, PGN or move lists. The first two bytes choose the
// options and the size of the pieces; the rest is the file, built once whole and once
// fed in those pieces. Both must give the same records, each with well-formed move text
// and a frequency above 0, and the position the games were played on must agree with
// itself.
#include <algorithm>
#include <cstring>
#include <vector>

#include "book/book.h"
#include "bookmake/bookmake.h"
#include "fuzz/fuzz_support.h"
#include "notation/notation.h"

namespace {
bool sameRecords(const std::vector<BookEntry>& a, const std::vector<BookEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].frequency != b[i].frequency) return false;
        if (std::memcmp(a[i].move, b[i].move, sizeof a[i].move) != 0) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzStart();
    if (size < 2) return 0;
    BookBuildOptions options;
    options.plies = 1 + data[0] % 40;
    options.minCount = 1 + (data[0] >> 7);
    options.byResult = data[1] & 1;
    const size_t piece = 1 + (data[1] >> 1);
    const char* text = reinterpret_cast<const char*>(data + 2);
    const size_t length = size - 2;

    // A file without a game sets nothing up: start from a position that agrees with itself.
    require(parseFen(START_FEN), "start");
    const std::vector<BookEntry> whole = buildBookFromBuffer(text, length, options);
    requireConsistentPosition();

    BookBuilder builder(options, nullptr);
    builder.beginInput("input");
    for (size_t at = 0; at < length; at += piece) builder.feed(text + at, std::min(piece, length - at));
    builder.endInput();
    require(builder.gamesWithWarnings() <= builder.games(), "more games with warnings than games");
    const std::vector<BookEntry> pieces = builder.records();
    require(sameRecords(whole, pieces), "pieces give another book than the whole file");
    for (const BookEntry& e : whole) {
        require(wellFormedMoveText(e.move), "a record with malformed move text");
        require(e.frequency > 0, "a record of frequency 0 or less");
    }
    requireConsistentPosition();
    return 0;
}
