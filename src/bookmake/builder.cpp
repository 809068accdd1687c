// SPDX-License-Identifier: GPL-3.0-or-later
// The book builder: game files played move by move on the one global position, and the
// (position, move) pairs of their first plies tallied.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "board/board.h"
#include "bookmake/bookmake.h"
#include "platform/platform.h"
#include "notation/notation.h"

std::string printableText(std::string_view t) {
    std::string out;
    for (unsigned char c : t) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            out += esc;
        }
    }
    return out;
}

namespace {

uint32_t pointsFor(GameResult result, int side) {
    if (result == GameResult::Draw) return 1;
    if (result == GameResult::WhiteWins) return side == WHITE ? 2 : 0;
    if (result == GameResult::BlackWins) return side == BLACK ? 2 : 0;
    return 0;
}

GameResult resultOfTag(std::string_view t) {
    if (t == "1-0") return GameResult::WhiteWins;
    if (t == "0-1") return GameResult::BlackWins;
    if (t == "1/2-1/2") return GameResult::Draw;
    return GameResult::Unknown;
}

}  // namespace

struct BookBuilder::Impl : GameSink {
    Impl(const BookBuildOptions& o, FILE* w) : options(o), warnings(w) {
        fillCastleMask();
        fillSquareDistance();
        // Half the machine, so that the records made from the tally at the end fit beside it.
        const long long physical = platform::physicalMemoryBytes();
        size_t limit = SIZE_MAX;
        if (options.memoryLimit > 0) limit = options.memoryLimit;
        else if (physical > 0) limit = static_cast<size_t>(std::min<long long>(physical / 2, SIZE_MAX / 2));
        tally.limitMemory(limit);
    }

    // A move played in the book's plies, waiting for the game's result.
    struct Played {
        uint64_t key;
        char move[8];
        int side;
    };

    void beginGame(long line) override {
        ++games;
        ++gameInInput;
        gameLine = line;
        white.clear();
        black.clear();
        round.clear();
        fen.clear();
        setUpTag.clear();
        resultTag.clear();
        started = stopped = warned = false;
        ply = movesSeen = 0;
        played.clear();
    }

    void tag(std::string_view name, std::string_view value) override {
        if (name == "White") white = value;
        else if (name == "Black") black = value;
        else if (name == "Round") round = value;
        else if (name == "FEN") fen = value;
        else if (name == "SetUp") setUpTag = value;
        else if (name == "Result") resultTag = value;
    }

    void move(std::string_view text) override {
        ++movesSeen;
        if (!started) setUp();
        if (stopped || ply >= options.plies) return;
        const uint64_t key = pos.hashkey;
        const int side = pos.side;
        Move m = 0;
        const MoveTextResult r = playGameMove(text, m);
        if (r != MoveTextResult::Played) {
            warn("ply " + std::to_string(ply + 1) + " \"" + printableText(text) + "\": " + moveTextError(r) +
                 "; the rest of the game is left out");
            stopped = true;
            return;
        }
        ++ply;
        ++movesInInput;
        // The probe plays every promotion as a queen, so a book cannot hold the others.
        if ((m & MF_PROMOTE) && !(m & MF_PROMO_Q)) return;
        Played p{key, {}, side};
        std::strncpy(p.move, moveToText(m), sizeof p.move - 1);
        played.push_back(p);
    }

    void cutOff() override {
        if (stopped) return;  // the game's part has ended with a warning already
        if (movesSeen == 0)
            warn("the file ends before the game's moves");
        else
            warn("the file ends after ply " + std::to_string(movesSeen) + ", before the game's result");
    }

    void endGame(GameResult result) override {
        if (result == GameResult::Unknown) result = resultOfTag(resultTag);
        for (const Played& p : played) tally.prefetch(p.key, p.move);
        for (const Played& p : played) {
            if (outOfMemory || !tally.add(p.key, p.move, 1, pointsFor(result, p.side))) {
                outOfMemory = true;
                break;
            }
        }
        played.clear();
    }

    // The start position, or the FEN tag's position unless SetUp says "0".
    void setUp() {
        started = true;
        if (fen.empty() || setUpTag == "0") {
            if (!fromStart) parseFen(START_FEN, false);
            // Taking back the last game's moves restores the start position bit for bit,
            // at a fraction of the cost of setting it up again.
            while (undoCount > 0) {
                pos.ply = 1;
                takeBack();
            }
            fromStart = true;
            return;
        }
        fromStart = false;
        if (const FenField wrong = setUpStrictFen(fen.c_str()); wrong != FenField::None) {
            // A refused FEN leaves the position as it was, key and all.
            warn("FEN \"" + printableText(fen) + "\": position refused (wrong " + fenFieldName(wrong) +
                 "); the game is left out");
            stopped = true;
        }
    }

    void warn(const std::string& what) {
        if (!warned) ++gamesWithWarnings;
        warned = true;
        if (!warnings) return;
        std::string game = "game " + std::to_string(gameInInput) + " (line " + std::to_string(gameLine);
        if (!white.empty()) game += ", White \"" + printableText(white) + "\"";
        if (!black.empty()) game += ", Black \"" + printableText(black) + "\"";
        if (!round.empty()) game += ", Round \"" + printableText(round) + "\"";
        game += ")";
        std::fprintf(warnings, "vorn book: %s: %s, %s\n", inputName.c_str(), game.c_str(), what.c_str());
    }

    BookBuildOptions options;
    FILE* warnings;
    BookTally tally;
    bool outOfMemory = false;  // a new pair found no room: the tally is incomplete
    uint64_t games = 0, gamesWithWarnings = 0;

    std::unique_ptr<GameFileReader> reader;
    std::string inputName;
    uint64_t gameInInput = 0;
    uint64_t movesInInput = 0;  // moves played, of every game of the input

    long gameLine = 0;
    std::string white, black, round, fen, setUpTag, resultTag;
    bool started = false, stopped = false, warned = false;
    bool fromStart = false;  // the position is the start position with the game's moves on it
    int ply = 0;         // plies played
    int movesSeen = 0;   // moves of the game's main line, played or not
    std::vector<Played> played;
};

BookBuilder::BookBuilder(const BookBuildOptions& options, FILE* warnings)
    : impl_(std::make_unique<Impl>(options, warnings)) {}
BookBuilder::~BookBuilder() = default;

void BookBuilder::beginInput(const char* name) {
    impl_->inputName = printableText(name);
    impl_->gameInInput = 0;
    impl_->movesInInput = 0;
    impl_->reader = std::make_unique<GameFileReader>(*impl_);
}

void BookBuilder::feed(const char* data, size_t size) {
    if (!impl_->reader) beginInput("input");
    impl_->reader->feed(data, size);
}

void BookBuilder::endInput() {
    if (!impl_->reader) return;
    impl_->reader->finish();
    impl_->reader.reset();
}

bool BookBuilder::readFile(const char* name, const std::function<void()>& afterPiece) {
    const bool useStdin = std::strcmp(name, "-") == 0;
    FILE* f = useStdin ? stdin : platform::openFile(name, "rb");
    FILE* const messages = impl_->warnings;
    if (!f) {
        if (messages)
            std::fprintf(messages, "vorn book: cannot read %s: %s\n", printableText(name).c_str(), std::strerror(errno));
        return false;
    }
    static char buffer[1 << 20];
    beginInput(useStdin ? "standard input" : name);
    size_t got = 0;
    while (!impl_->outOfMemory && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        feed(buffer, got);
        afterPiece();
    }
    const bool failed = std::ferror(f) != 0;
    if (failed && messages)
        std::fprintf(messages, "vorn book: cannot read %s: %s\n", printableText(name).c_str(), std::strerror(errno));
    // A tally out of room is not finished: the end of the piece read last is no end of a game.
    if (impl_->outOfMemory) impl_->reader.reset();
    else endInput();
    if (!useStdin) std::fclose(f);
    if (failed) return false;
    if (impl_->outOfMemory) {
        if (messages)
            std::fprintf(messages,
                         "vorn book: out of memory in %s with %zu moves from %zu positions tallied (%zu MB); "
                         "nothing written\n",
                         useStdin ? "standard input" : printableText(name).c_str(), impl_->tally.pairs(),
                         impl_->tally.positions(), impl_->tally.memoryBytes() >> 20);
        return false;
    }
    // Not a game file at all (a text, a picture): it would make an empty book.
    if (impl_->movesInInput == 0) {
        if (messages)
            std::fprintf(messages, "vorn book: no move could be read from %s; nothing written\n",
                         useStdin ? "standard input" : printableText(name).c_str());
        return false;
    }
    return true;
}

uint64_t BookBuilder::games() const { return impl_->games; }
uint64_t BookBuilder::gamesWithWarnings() const { return impl_->gamesWithWarnings; }
bool BookBuilder::outOfMemory() const { return impl_->outOfMemory; }
const BookTally& BookBuilder::tally() const { return impl_->tally; }
std::vector<BookEntry> BookBuilder::records() const {
    return impl_->tally.records(impl_->options.minCount, impl_->options.byResult);
}

std::vector<BookEntry> buildBookFromBuffer(const char* data, size_t size, const BookBuildOptions& options,
                                           FILE* warnings) {
    BookBuilder builder(options, warnings);
    builder.beginInput("input");
    builder.feed(data, size);
    builder.endInput();
    return builder.records();
}
