// The opening book through the running engine: "binbook.bin" is written into its
// working directory before start-up, with the position keys computed here from the
// engine's own key tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/engine_process.h"

namespace {

constexpr int kTimeoutMs = 60000;
constexpr const char* kStartFen = "rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The key of a FEN position as the engine keeps it: every man, the side to move, the
// castling rights and the en-passant square (0 when there is none).
uint64_t keyOf(const std::string& fen) {
    const std::string letters = "PpHhBbRrQqKk";
    uint64_t key = 0;
    size_t i = 0;
    for (int index = 0; i < fen.size() && fen[i] != ' '; ++i) {
        const char c = fen[i] == 'N' ? 'H' : fen[i] == 'n' ? 'h' : fen[i];
        if (c >= '1' && c <= '8') {
            index += c - '0';
        } else if (const size_t at = letters.find(c); at != std::string::npos) {
            key ^= pieceKey[at + 1][fenSquare[index++]];
        }
    }
    const bool white = fen.at(++i) == 'w';
    i += 2;
    int castle = 0;
    for (; fen[i] != ' '; ++i) {
        if (fen[i] == 'K') castle |= CASTLE_WK;
        if (fen[i] == 'Q') castle |= CASTLE_WQ;
        if (fen[i] == 'k') castle |= CASTLE_BK;
        if (fen[i] == 'q') castle |= CASTLE_BQ;
    }
    ++i;
    const int ep = fen[i] == '-' ? 0 : square(fen[i] - 'a', fen[i + 1] - '1');
    return key ^ sideKey[white ? WHITE : BLACK] ^ castleKey[castle] ^ epKey[ep];
}

void putLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) out += static_cast<char>((value >> (8 * b)) & 0xFF);
}

struct Record {
    uint64_t key;
    std::string move;  // at most 8 bytes; the rest of the field is NUL
    int32_t frequency;
    uint32_t unused = 0;
};

std::string bookFile(const std::vector<Record>& records) {
    std::string out;
    for (const Record& r : records) {
        putLittleEndian(out, r.key, 8);
        std::string field = r.move.substr(0, 8);
        field.resize(8, '\0');
        out += field;
        putLittleEndian(out, static_cast<uint32_t>(r.frequency), 4);
        putLittleEndian(out, r.unused, 4);
    }
    return out;
}

std::string sizeLine(const std::string& book, int entries) {
    return "\nwhite book size = " + std::to_string(book.size()) + " bytes, with " + std::to_string(entries) +
           " entries\n";
}

const std::string kHandshake =
    "\nid name Vorn_v62\nid author Brenholt\n"
    "option name Hash type spin default 16 min 4 max 512\n"
    "option name OwnBook type check default true\nuciok\n";

const std::string kUntimed = "\nallocated 1.28e+08\n";

// An engine in UCI mode with `book` as its book file.
class BookEngine {
public:
    explicit BookEngine(const std::string& book, int entries) : e_({}, {{"binbook.bin", book}}) {
        e_.send("uci\n");
        EXPECT_EQ(e_.readUntil("uciok\n", kTimeoutMs), startupText() + sizeLine(book, entries) + kHandshake);
    }
    // What follows `commands` up to the end of the next bestmove line.
    std::string reply(const std::string& commands) {
        e_.send(commands);
        bool found = false;
        std::string out = e_.readUntil("\nbestmove ", kTimeoutMs, &found);
        EXPECT_TRUE(found) << out;
        return out + e_.readUntil("\n", kTimeoutMs);
    }
    EngineProcess& process() { return e_; }

private:
    EngineProcess e_;
};

// The whole reply to a "go" answered from the book; `before` is what the probe wrote
// about other records.
std::string hit(int frequency, const std::string& move, const std::string& before = "") {
    return kUntimed + before + "\n book hit, freq " + std::to_string(frequency) + "\nbestmove " + move + "\n";
}

// How the reply to a "go" that the book cannot answer begins.
std::string miss(const std::string& before = "") { return kUntimed + before + "info depth 1 "; }

// ---------------------------------------------------------------------------------

TEST(BookProbe, HighestFrequencyWinsAndTheFirstRecordBreaksTies) {
    const uint64_t start = keyOf(kStartFen);
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::string expected;  // the whole reply on a hit, its beginning on a miss
    };
    const std::vector<Case> cases = {
        {"tie, e2e4 first", {{start, "e2e4", 120}, {start, "d2d4", 120}}, hit(120, "e2e4")},
        {"tie, d2d4 first", {{start, "d2d4", 120}, {start, "e2e4", 120}}, hit(120, "d2d4")},
        {"119 before 120", {{start, "e2e4", 119}, {start, "d2d4", 120}}, hit(120, "d2d4")},
        {"120 before 119", {{start, "d2d4", 120}, {start, "e2e4", 119}}, hit(120, "d2d4")},
        {"frequency 0", {{start, "e2e4", 0}}, miss()},
        {"negative frequency", {{start, "e2e4", -5}}, miss()},
        {"every byte of the frequency counts", {{start, "g1f3", 0x01020304}}, hit(0x01020304, "g1f3")},
        {"last four bytes are not read", {{start, "b1d5", 7, 0xFFFFFFFFu}}, hit(7, "b1d5")},
        {"other positions are passed over", {{start ^ 1, "e2e4", 900}, {start, "a2a3", 3}}, hit(3, "a2a3")},
        {"a move that is not generated is passed over", {{start, "e2e5", 900}, {start, "h2h4", 2}}, hit(2, "h2h4")},
        {"a fifth character is not read", {{start, "e2e4q", 4}}, hit(4, "e2e4")},
        {"malformed text", {{start, "z9e4", 500}, {start, "e2e4", 10}}, hit(10, "e2e4", "\nILLEGAL PARSE : z9e4")},
        {"text without a NUL", {{start, "xxxxxxxx", 500}}, miss("\nILLEGAL PARSE : xxxxxxxx")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string book = bookFile(c.records);
        BookEngine e(book, static_cast<int>(c.records.size()));
        const std::string reply = e.reply("position startpos\ngo depth 1\n");
        if (c.expected.find("book hit") == std::string::npos) {
            EXPECT_EQ(reply.substr(0, c.expected.size()), c.expected);
            EXPECT_EQ(reply.find("book hit"), std::string::npos) << reply;
        } else {
            EXPECT_EQ(reply, c.expected);
        }
    }
}

TEST(BookProbe, MovesFollowTheGameFromMoveToMove) {
    // The book moves are played, and the key after them (en-passant square included)
    // finds the next record.
    const std::string book = bookFile({
        {keyOf(kStartFen), "e2e4", 50},
        {keyOf("rnbqkbhr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), "e7e5", 40},
        {keyOf("rnbqkbhr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2"), "g1e2", 30},
    });
    BookEngine e(book, 3);
    EXPECT_EQ(e.reply("position startpos\ngo depth 1\n"), hit(50, "e2e4"));
    EXPECT_EQ(e.reply("go depth 1\n"), hit(40, "e7e5"));
    EXPECT_EQ(e.reply("position startpos moves e2e4 e7e5\ngo depth 1\n"), hit(30, "g1e2"));
}

TEST(BookProbe, MoveLeavingTheKingAttackedIsPassedOver) {
    // The rook on e2 is pinned by the rook on e7.
    const std::string fen = "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1";
    const uint64_t key = keyOf(fen);
    {
        BookEngine e(bookFile({{key, "e2a2", 500}, {key, "e1d1", 3}}), 2);
        EXPECT_EQ(e.reply("position fen " + fen + "\ngo depth 1\n"), hit(3, "e1d1"));
    }
    {
        BookEngine e(bookFile({{key, "e2a2", 500}}), 1);
        const std::string reply = e.reply("position fen " + fen + "\ngo depth 1\n");
        EXPECT_EQ(reply.substr(0, miss().size()), miss()) << reply;
    }
}

TEST(BookProbe, NotConsultedWithoutOwnBookNorInUntimedSearches) {
    const std::string book = bookFile({{keyOf(kStartFen), "e2e4", 120}});
    BookEngine e(book, 1);

    e.process().send("setoption name OwnBook value false\n");
    EXPECT_EQ(e.process().readUntil("book\n", kTimeoutMs), " not using book\n");
    std::string reply = e.reply("position startpos\ngo depth 1\n");
    EXPECT_EQ(reply.substr(0, miss().size()), miss()) << reply;

    e.process().send("setoption name OwnBook value true\n");
    EXPECT_EQ(e.process().readUntil("book\n", kTimeoutMs), " using book\n");
    EXPECT_EQ(e.reply("position startpos\ngo depth 1\n"), hit(120, "e2e4"));

    for (const char* go : {"go infinite\n", "go ponder wtime 60000 btime 60000\n"}) {
        SCOPED_TRACE(go);
        e.process().send(std::string("position startpos\n") + go);
        bool found = false;
        const std::string out = e.process().readUntil("info depth 2 ", kTimeoutMs, &found);
        EXPECT_TRUE(found) << out;
        reply = out + e.reply("stop\n");
        EXPECT_EQ(reply.find("book hit"), std::string::npos) << reply;
    }
}

TEST(BookLoad, SizeLineCountsWholeRecords) {
    std::vector<Record> records;
    for (int i = 0; i < 200; ++i) records.push_back({0x1234567890ABCDEFULL + static_cast<uint64_t>(i), "a2a3", i});
    const std::string whole = bookFile(records);
    const std::string cases[] = {whole, whole + std::string(10, 'z'), std::string(23, '\0'), std::string()};
    const int entries[] = {200, 200, 0, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].size());
        BookEngine e(cases[i], entries[i]);
        // None of these records is for the start position.
        const std::string reply = e.reply("position startpos\ngo depth 1\n");
        EXPECT_EQ(reply.substr(0, miss().size()), miss()) << reply;
    }
}

}  // namespace
