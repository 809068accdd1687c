// `vorn book`: makes opening books from game files and shows what a book holds for a
// position, with the move the engine's probe would take.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "board/board.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "notation/notation.h"


namespace {

constexpr const char* BOOK_USAGE =
    "usage: vorn book build OUT INPUT... [--plies N] [--min-count K] [--by-result]\n"
    "         INPUT: a PGN file or a file of move lists, one game a line; - reads standard input\n"
    "         --plies N      the first N plies of each game go into the book (default 16, 1..%d)\n"
    "         --min-count K  a move enters when it was played at least K times (default 1)\n"
    "         --by-result    frequency 2 x wins + draws of the mover instead of the plays\n"
    "       vorn book show BOOK [FEN | moves...]\n"
    "         the records of the position (the start position, a FEN, or moves from the start)\n";

int usageError() {
    std::fprintf(stderr, BOOK_USAGE, GAME_RECORD_LIMIT);
    return 2;
}

// Text from a file, fit for a terminal: other bytes than printable ASCII are written as
// \xNN escapes.
std::string printable(std::string_view t) {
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

const char* whatWentWrong(MoveTextResult r) {
    switch (r) {
        case MoveTextResult::NotUnderstood: return "move not understood";
        case MoveTextResult::Illegal: return "illegal move";
        case MoveTextResult::Ambiguous: return "ambiguous move";
        case MoveTextResult::RecordFull: return "game too long";
        case MoveTextResult::Played: break;
    }
    return "";
}

bool stderrIsTerminal() { return platform::errorIsTerminal(); }

}  // namespace

// ---------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------

struct BookBuilder::Impl : GameSink {
    Impl(const BookBuildOptions& o, FILE* w) : options(o), warnings(w) {
        fillCastleMask();
        fillSquareDistance();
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
        ply = 0;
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
        if (!started) setUp();
        if (stopped || ply >= options.plies) return;
        const uint64_t key = pos.hashkey;
        const int side = pos.side;
        Move m = 0;
        const MoveTextResult r = playGameMove(text, m);
        if (r != MoveTextResult::Played) {
            warn("ply " + std::to_string(ply + 1) + " \"" + printable(text) + "\": " + whatWentWrong(r) +
                 "; the rest of the game is left out");
            stopped = true;
            return;
        }
        ++ply;
        // The probe plays every promotion as a queen, so a book cannot hold the others.
        if ((m & MF_PROMOTE) && !(m & MF_PROMO_Q)) return;
        Played p{key, {}, side};
        std::strncpy(p.move, moveToText(m), sizeof p.move - 1);
        played.push_back(p);
    }

    void endGame(GameResult result) override {
        if (result == GameResult::Unknown) result = resultOfTag(resultTag);
        for (const Played& p : played) tally.prefetch(p.key, p.move);
        for (const Played& p : played) {
            if (!tally.add(p.key, p.move, 1, pointsFor(result, p.side)) && !tallyFull) {
                tallyFull = true;
                warn("the book is full at " + std::to_string(BookTally::MAX_PAIRS) +
                     " different moves; moves not seen before are left out from here on");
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
        const int side = pos.side;
        pos.side = WHITE;  // what a FEN without a side to move leaves in place
        if (!parseFen(fen.c_str(), false)) {
            pos.side = side;  // a refused FEN leaves the position as it was, key and all
            warn("FEN \"" + printable(fen) + "\": position refused; the game is left out");
            stopped = true;
        }
    }

    void warn(const std::string& what) {
        if (!warned) ++gamesWithWarnings;
        warned = true;
        if (!warnings) return;
        std::string game = "game " + std::to_string(gameInInput) + " (line " + std::to_string(gameLine);
        if (!white.empty()) game += ", White \"" + printable(white) + "\"";
        if (!black.empty()) game += ", Black \"" + printable(black) + "\"";
        if (!round.empty()) game += ", Round \"" + printable(round) + "\"";
        game += ")";
        std::fprintf(warnings, "vorn book: %s: %s, %s\n", inputName.c_str(), game.c_str(), what.c_str());
    }

    BookBuildOptions options;
    FILE* warnings;
    BookTally tally;
    bool tallyFull = false;
    uint64_t games = 0, gamesWithWarnings = 0;

    std::unique_ptr<GameFileReader> reader;
    std::string inputName;
    uint64_t gameInInput = 0;

    long gameLine = 0;
    std::string white, black, round, fen, setUpTag, resultTag;
    bool started = false, stopped = false, warned = false;
    bool fromStart = false;  // the position is the start position with the game's moves on it
    int ply = 0;
    std::vector<Played> played;
};

BookBuilder::BookBuilder(const BookBuildOptions& options, FILE* warnings)
    : impl_(std::make_unique<Impl>(options, warnings)) {}
BookBuilder::~BookBuilder() = default;

void BookBuilder::beginInput(const char* name) {
    impl_->inputName = printable(name);
    impl_->gameInInput = 0;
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

uint64_t BookBuilder::games() const { return impl_->games; }
uint64_t BookBuilder::gamesWithWarnings() const { return impl_->gamesWithWarnings; }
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

namespace {

size_t distinctPositions(std::span<const BookEntry> records) {
    size_t n = 0;
    for (size_t i = 0; i < records.size(); ++i)
        if (i == 0 || records[i].key != records[i - 1].key) ++n;
    return n;
}

// Long builds show where they are, at most four times a second, on a terminal only.
class Progress {
public:
    explicit Progress(const BookBuilder& b) : builder_(b), shown_(stderrIsTerminal()), last_(nowMs()) {}
    void update() {
        if (!shown_ || nowMs() - last_ < 250) return;
        last_ = nowMs();
        written_ = true;
        std::fprintf(stderr, "\rgames %llu, positions %zu, records %zu ",
                     static_cast<unsigned long long>(builder_.games()), builder_.tally().positions(),
                     builder_.tally().pairs());
    }
    void end() {
        if (written_) std::fputs("\n", stderr);
    }

private:
    const BookBuilder& builder_;
    bool shown_;
    bool written_ = false;
    double last_;
};

bool readInput(BookBuilder& builder, const char* name, Progress& progress) {
    const bool useStdin = std::strcmp(name, "-") == 0;
    FILE* f = useStdin ? stdin : platform::openFile(name, "rb");
    if (!f) {
        std::fprintf(stderr, "vorn book: cannot read %s: %s\n", printable(name).c_str(), std::strerror(errno));
        return false;
    }
    static char buffer[1 << 20];
    builder.beginInput(useStdin ? "standard input" : name);
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        builder.feed(buffer, got);
        progress.update();
    }
    const bool failed = std::ferror(f) != 0;
    if (failed) std::fprintf(stderr, "vorn book: cannot read %s: %s\n", printable(name).c_str(), std::strerror(errno));
    builder.endInput();
    if (!useStdin) std::fclose(f);
    return !failed;
}

bool readNumber(const char* text, long long low, long long high, long long& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && *end == 0 && value >= low && value <= high;
}

int buildCommand(int argc, char** argv) {
    BookBuildOptions options;
    std::vector<const char*> files;
    for (int i = 0; i < argc; ++i) {
        const std::string_view a = argv[i];
        long long n = 0;
        if (a == "--plies") {
            if (!readNumber(i + 1 < argc ? argv[++i] : nullptr, 1, GAME_RECORD_LIMIT, n)) return usageError();
            options.plies = static_cast<int>(n);
        } else if (a == "--min-count") {
            if (!readNumber(i + 1 < argc ? argv[++i] : nullptr, 1, INT32_MAX, n)) return usageError();
            options.minCount = static_cast<uint32_t>(n);
        } else if (a == "--by-result") {
            options.byResult = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usageError();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() < 2) return usageError();
    const std::string out = files[0];

    BookBuilder builder(options);
    Progress progress(builder);
    bool ok = true;
    for (size_t i = 1; i < files.size() && ok; ++i) ok = readInput(builder, files[i], progress);
    progress.end();
    if (!ok) return 1;
    if (builder.games() == 0) {
        std::fputs("vorn book: no games in the input; nothing written\n", stderr);
        return 1;
    }
    const std::vector<BookEntry> records = builder.records();
    std::string error;
    if (!writeBookFile(out, records, error)) {
        std::fprintf(stderr, "vorn book: %s\n", printable(error).c_str());
        return 1;
    }
    std::printf("%s: %llu games read, %llu with warnings, %zu positions, %zu records, %zu bytes written\n",
                printable(out).c_str(), static_cast<unsigned long long>(builder.games()),
                static_cast<unsigned long long>(builder.gamesWithWarnings()), distinctPositions(records),
                records.size(), records.size() * BOOK_RECORD_SIZE);
    return 0;
}

// ---------------------------------------------------------------------------------
// Showing
// ---------------------------------------------------------------------------------

std::string moveField(const char (&move)[8]) { return printable(std::string_view(move, strnlen(move, 8))); }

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
    fillCastleMask();
    fillSquareDistance();
    if (argc > 0 && std::strchr(argv[0], '/')) {
        std::string fen;
        for (int i = 0; i < argc; ++i) fen += std::string(i ? " " : "") + argv[i];
        if (parseFen(fen.c_str(), false)) return true;
        std::fprintf(stderr, "vorn book: refused FEN: %s\n", printable(fen).c_str());
        return false;
    }
    parseFen(START_FEN, false);
    for (int i = 0; i < argc; ++i) {
        Move m = 0;
        if (playGameMove(argv[i], m) != MoveTextResult::Played) {
            std::fprintf(stderr, "vorn book: not a legal move here: %s\n", printable(argv[i]).c_str());
            return false;
        }
    }
    return true;
}

int showCommand(int argc, char** argv) {
    if (argc < 1 || argv[0][0] == '-') return usageError();
    const char* path = argv[0];
    if (!setUpShowPosition(argc - 1, argv + 1)) return usageError();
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
        std::fprintf(stderr, "vorn book: cannot read %s: %s\n", printable(path).c_str(), std::strerror(errno));
        return 1;
    }

    int chosenIndex = -1;
    const int chosen = pickBookRecord(here, false, chosenIndex);
    std::printf("position key %016llX: %zu records\n", static_cast<unsigned long long>(pos.hashkey), here.size());
    for (size_t r = 0; r < here.size(); ++r) {
        int idx = -1;
        const BookMoveStatus status = checkBookMove(here[r].move, idx);
        std::string note = flagOf(status);
        if (status == BookMoveStatus::Playable) {
            const std::string playedAs = moveToText(pos.moveStack[idx].move);
            if (playedAs != moveField(here[r].move)) note = "played as " + playedAs;
            if (here[r].frequency <= 0) note = "never played: frequency not above 0";
        }
        std::printf("%c %-8s %11d%s%s\n", static_cast<int>(r) == chosen ? '*' : ' ', moveField(here[r].move).c_str(),
                    here[r].frequency, note.empty() ? "" : "  ", note.c_str());
    }
    if (chosen >= 0) std::printf("* the engine plays this move here\n");
    else std::printf("no book move here\n");
    if (summary) {
        std::sort(keys.begin(), keys.end());
        const size_t positions = static_cast<size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
        std::printf("%s: %llu records, %zu positions, %llu remainder bytes\n", printable(path).c_str(),
                    static_cast<unsigned long long>(count), positions,
                    static_cast<unsigned long long>(bytes % BOOK_RECORD_SIZE));
    }
    return 0;
}

}  // namespace

int runBookCommand(int argc, char** argv) {
    if (argc >= 1 && std::strcmp(argv[0], "build") == 0) return buildCommand(argc - 1, argv + 1);
    if (argc >= 1 && std::strcmp(argv[0], "show") == 0) return showCommand(argc - 1, argv + 1);
    return usageError();
}
