// SPDX-License-Identifier: GPL-3.0-or-later
// `vorn book`: the command line of the book tool, which makes opening books from game
// files (the making itself is bookmake's) and shows what a book holds for a position,
// with the move the engine's probe would take.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "board/board.h"
#include "bookmake/bookmake.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "notation/notation.h"


namespace {

// This is a printf format as well: its one %d is filled with GAME_RECORD_LIMIT, the same bound
// that buildCommand sets for --plies.
constexpr const char* BOOK_USAGE =
    "usage: vorn book build OUT INPUT... [--plies N] [--min-count K] [--by-result]\n"
    "         INPUT: a PGN file or a file of move lists, one game a line; - reads standard input\n"
    "         --plies N      the first N plies of each game go into the book (default 16, 1..%d)\n"
    "         --min-count K  a move enters when it was played at least K times (default 1)\n"
    "         --by-result    frequency 2 x wins + draws of the mover instead of the plays\n"
    "       vorn book show BOOK [FEN | moves...]\n"
    "         the records of the position (the start position, a FEN, or moves from the start)\n";

// The usage, after a line that says what was wrong when there is something to say.
int usageError(const std::string& what = "") {
    if (!what.empty()) std::fprintf(stderr, "vorn book: %s\n", what.c_str());
    std::fprintf(stderr, BOOK_USAGE, GAME_RECORD_LIMIT);
    return 2;
}

bool stderrIsTerminal() { return platform::errorIsTerminal(); }

// ---------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------

size_t distinctPositions(std::span<const BookEntry> records) {
    // Counts the places where the key changes, so records of one position must stand next to each
    // other: keys 5, 5, 9 give 2, but 5, 9, 5 would give 3. An empty span gives 0.
    size_t n = 0;
    for (size_t i = 0; i < records.size(); ++i)
        if (i == 0 || records[i].key != records[i - 1].key) ++n;
    return n;
}

// "1 game", "2 games".
std::string counted(uint64_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

// Long builds show where they are, at most four times a second, on a terminal only.
class Progress {
public:
    // Keeps a reference to the builder and reads its counts at each print, so the builder must
    // outlive this object. The clock starts at the present time, so a build that ends within 250
    // ms prints no progress at all.
    explicit Progress(const BookBuilder& b) : builder_(b), shown_(stderrIsTerminal()), last_(nowMs()) {}
    void update() {
        if (!shown_ || nowMs() - last_ < 250) return;
        last_ = nowMs();
        written_ = true;
        std::fprintf(stderr, "\rgames %llu, positions %zu, records %zu ",
                     static_cast<unsigned long long>(builder_.games()), builder_.tally().positions(),
                     builder_.tally().pairs());
    }
    // Closes the progress line if one was begun; without that the next message would run on behind
    // the counts.
    void end() {
        if (written_) std::fputs("\n", stderr);
    }

private:
    const BookBuilder& builder_;
    bool shown_;
    bool written_ = false;
    double last_;
};

// errno is cleared first because strtoll sets it on overflow but does not reset it on success.
// Text without digits leaves end at its first character, which is not the terminator, so "abc"
// fails the same test as "12x". Null and empty text are refused before that.
bool readNumber(const char* text, long long low, long long high, long long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && *end == 0 && value >= low && value <= high;
}

// What is wrong with the value `text` (null when there is none) of the option `name`.
std::string badNumber(std::string_view name, const char* text, long long low, long long high) {
    // With a low of 1 and a high of 50, the value 0 gives "--plies must be 1..50 (got 0)" and a
    // missing one ends in "(got nothing)".
    const std::string range = std::string(name) + " must be " + std::to_string(low) + ".." + std::to_string(high);
    return text ? range + " (got " + printableText(text) + ")" : range + " (got nothing)";
}

// Options may stand anywhere among the names; the first plain word is OUT and the others are
// inputs in their order. Returns 2 for wrong arguments, 1 when reading, memory or writing fails,
// and 0 once the book is written.
int buildCommand(int argc, char** argv) {
    BookBuildOptions options;
    std::vector<const char*> files;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a = argv[i];
        long long n = 0;
        if (a == "--plies" || a == "--min-count") {
            const bool plies = a == "--plies";
            // Both bounds fit their targets, so the casts below to int and uint32_t keep the
            // value.
            const long long high = plies ? GAME_RECORD_LIMIT : INT32_MAX;
            // The word after the option is used up even if it looks like an option: "--plies
            // --by-result" is refused as a bad number and the message names that word. At the end
            // of the line value is null, which readNumber refuses.
            const char* value = i + 1 < argc ? argv[++i] : nullptr;
            if (!readNumber(value, 1, high, n)) return usageError(badNumber(a, value, 1, high));
            if (plies) options.plies = static_cast<int>(n);
            else options.minCount = static_cast<uint32_t>(n);
        } else if (a == "--by-result") {
            options.byResult = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not come here; it joins the names, where as an input it means
            // standard input.
            return usageError("unknown option " + printableText(a));
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() < 2) return usageError("book build needs OUT and at least one INPUT");
    const std::string out = files[0];
    std::string error;
    // Before the inputs are read: a long build must not find out only at its end.
    if (!mayReplaceBook(out, error)) {
        std::fprintf(stderr, "vorn book: %s\n", printableText(error).c_str());
        return 1;
    }

    std::vector<BookEntry> records;
    uint64_t games = 0, gamesWithWarnings = 0;
    // The tally reports its own lack of room; this catches what the rest asks for (the
    // records made at the end above all), and the builder's memory is freed before the
    // book is written.
    try {
        BookBuilder builder(options);
        Progress progress(builder);
        bool ok = true;
        // Starts at 1 because files[0] is OUT. The first input that fails ends the loop, and the
        // return below then leaves before the book is written.
        for (size_t i = 1; i < files.size() && ok; ++i) ok = builder.readFile(files[i], [&] { progress.update(); });
        progress.end();
        if (!ok) return 1;
        // The records and both counts are taken out here because the builder ends with this block,
        // while the write and the closing report still need them.
        records = builder.records();
        games = builder.games();
        gamesWithWarnings = builder.gamesWithWarnings();
    } catch (const std::bad_alloc&) {
        std::fputs("vorn book: out of memory; nothing written\n", stderr);
        return 1;
    }
    if (!writeBookFile(out, records, error)) {
        std::fprintf(stderr, "vorn book: %s\n", printableText(error).c_str());
        return 1;
    }
    std::printf("%s: %s read, %llu with warnings, %s, %s, %s written\n", printableText(out).c_str(),
                counted(games, "game").c_str(), static_cast<unsigned long long>(gamesWithWarnings),
                counted(distinctPositions(records), "position").c_str(), counted(records.size(), "record").c_str(),
                counted(records.size() * BOOK_RECORD_SIZE, "byte").c_str());
    return 0;
}

// ---------------------------------------------------------------------------------
// Showing
// ---------------------------------------------------------------------------------

std::string moveField(const char (&move)[8]) { return printableText(std::string_view(move, strnlen(move, 8))); }

// A playable move gets the empty text, which showCommand may replace with a note of its own.
const char* flagOf(BookMoveStatus s) {
    switch (s) {
        case BookMoveStatus::Malformed: return "not a move";
        case BookMoveStatus::NotGenerated: return "illegal";
        case BookMoveStatus::LeavesKingAttacked: return "illegal: leaves the king attacked";
        case BookMoveStatus::Playable: break;
    }
    return "";
}

// The position of the words after BOOK: the start position, a FEN (a first word with a
// "/") or moves from the start position.
bool setUpShowPosition(int argc, char** argv) {
    // Both tables are filled before either way of setting up the board, as the other commands do
    // too.
    fillCastleMask();
    fillSquareDistance();
    // The slash tells the two forms apart, since move text has none. A FEN may come as one quoted
    // word or as several; the loop joins them with single blanks.
    if (argc > 0 && std::strchr(argv[0], '/')) {
        std::string fen;
        for (int i = 0; i < argc; ++i) fen += std::string(i ? " " : "") + argv[i];
        const FenField wrong = setUpStrictFen(fen.c_str());
        if (wrong == FenField::None) return true;
        std::fprintf(stderr, "vorn book: refused FEN, wrong %s: %s\n", fenFieldName(wrong), printableText(fen).c_str());
        return false;
    }
    parseFen(START_FEN, false);
    for (int i = 0; i < argc; ++i) {
        Move m = 0;
        // Each accepted move stays on the board, so the next word is read in the position after
        // it. The first refused word ends the command.
        if (playGameMove(argv[i], m) != MoveTextResult::Played) {
            std::fprintf(stderr, "vorn book: not a legal move here: %s\n", printableText(argv[i]).c_str());
            return false;
        }
    }
    return true;
}

int showCommand(int argc, char** argv) {
    if (argc < 1) return usageError("book show needs BOOK");
    if (argv[0][0] == '-') return usageError("unknown option " + printableText(argv[0]));
    const char* path = argv[0];
    // The board must be set before the file is read, because the records are picked by comparing
    // their key with pos.hashkey.
    if (!setUpShowPosition(argc - 1, argv + 1)) return usageError();
    // With BOOK alone the totals of the whole file are shown as well. Only then is the key of each
    // record kept, so a query for one position stores just its own records.
    const bool summary = argc == 1;

    std::vector<BookEntry> here;
    std::vector<uint64_t> keys;
    uint64_t count = 0, bytes = 0;
    const bool read = forEachBookRecord(
        path,
        [&](const BookEntry& e) {
            ++count;
            if (e.key == pos.hashkey) here.push_back(e);
            if (summary) keys.push_back(e.key);
        },
        bytes);
    if (!read) {
        std::fprintf(stderr, "vorn book: cannot read %s: %s\n", printableText(path).c_str(), std::strerror(errno));
        return 1;
    }

    int chosenIndex = -1;
    // The result is an index into here, in file order, and below 0 when no record is chosen; the
    // loop below marks that row with the star.
    const int chosen = pickBookRecord(here, false, chosenIndex);
    std::printf("position key %016llX: %s\n", static_cast<unsigned long long>(pos.hashkey),
                counted(here.size(), "record").c_str());
    for (size_t r = 0; r < here.size(); ++r) {
        int idx = -1;
        const BookMoveStatus status = checkBookMove(here[r].move, idx);
        std::string note = flagOf(status);
        if (status == BookMoveStatus::Playable) {
            // idx is used only for a playable move, where it is the place of the matching move in
            // pos.moveStack.
            const std::string playedAs = moveToText(pos.moveStack[idx].move);
            if (playedAs != moveField(here[r].move)) note = "played as " + playedAs;
            // Comes after the spelling note and replaces it: that a move is never played matters
            // more than how it is written.
            if (here[r].frequency <= 0) note = "never played: frequency not above 0";
        }
        std::printf("%c %-8s %11d%s%s\n", static_cast<int>(r) == chosen ? '*' : ' ', moveField(here[r].move).c_str(),
                    here[r].frequency, note.empty() ? "" : "  ", note.c_str());
    }
    if (chosen >= 0) std::printf("* the engine plays this move here\n");
    else std::printf("no book move here\n");
    if (summary) {
        // Records are not assumed to be in key order, and unique drops only equal neighbours, so
        // the keys are sorted first: 9, 5, 9 becomes 5, 9, 9 and counts as 2 positions.
        std::sort(keys.begin(), keys.end());
        const size_t positions = static_cast<size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
        // The remainder is what is left after the last whole record; a file of whole records shows
        // 0.
        std::printf("%s: %s, %s, %s\n", printableText(path).c_str(), counted(count, "record").c_str(),
                    counted(positions, "position").c_str(), counted(bytes % BOOK_RECORD_SIZE, "remainder byte").c_str());
    }
    return 0;
}

}  // namespace

// Help is a success only as the single word, and goes to standard output. No word at all prints
// the usage on standard error with status 2; an unknown word is named first.
int runBookCommand(int argc, char** argv) {
    if (argc == 1 && (std::strcmp(argv[0], "--help") == 0 || std::strcmp(argv[0], "-h") == 0)) {
        std::printf(BOOK_USAGE, GAME_RECORD_LIMIT);
        return 0;
    }
    if (argc >= 1 && std::strcmp(argv[0], "build") == 0) return buildCommand(argc - 1, argv + 1);
    if (argc >= 1 && std::strcmp(argv[0], "show") == 0) return showCommand(argc - 1, argv + 1);
    if (argc < 1) return usageError();
    return usageError("unknown command " + printableText(argv[0]));
}
