// SPDX-License-Identifier: GPL-3.0-or-later
// The opening book through the running engine: "binbook.bin" is written into its
// working directory before start-up, with the position keys computed here from the
// engine's own key tables, or made from games by `vorn book build`; and `vorn book
// show`, which must mark the move the engine plays.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "support/book_records.h"
#include "support/engine_process.h"
#include "support/test_data.h"
#include "support/tool_process.h"

namespace {

// Every wait on the engine in these tests passes this limit, and none of the expected texts
// depends on how long a reply took.
constexpr int kTimeoutMs = 60000;
constexpr const char* kStartFen = "rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The caller states the number of entries instead of having it derived from the size, so that a
// book with a partial last record can be described: 4810 bytes go with 200 entries, not with a
// fraction.
std::string sizeLine(const std::string& book, int entries) {
    return "\nwhite book size = " + std::to_string(book.size()) + " bytes, with " + std::to_string(entries) +
           " entries\n";
}

// Compared byte for byte each time a BookEngine starts, so a change to the engine's name, options
// or line breaks fails every test that starts one. The leading newline follows the one that ends
// the size line, which gives an empty line between them.
const std::string kHandshake =
    "\nid name Vorn_v62\nid author Brenholt\n"
    "option name Hash type spin default 16 min 4 max 512\n"
    "option name OwnBook type check default true\nuciok\n";

// Both hit() and miss() begin with this line, because the engine prints it after "go" whether or
// not the book has an answer.
const std::string kUntimed = "\nallocated 1.28e+08\n";

// An engine in UCI mode with `book` as its book file.
class BookEngine {
public:
    // The book has to be in place before the process starts, so each book needs its own engine.
    // Reading up to "uciok" also uses up the start-up output; otherwise it would stand at the
    // front of the first reply, and the exact comparisons would fail.
    explicit BookEngine(const std::string& book, int entries) : e_({}, {{"binbook.bin", book}}) {
        e_.send("uci\n");
        EXPECT_EQ(e_.readUntil("uciok\n", kTimeoutMs), startupText() + sizeLine(book, entries) + kHandshake);
    }
    // What follows `commands` up to the end of the next bestmove line.
    std::string reply(const std::string& commands) {
        // Read in two steps: the first stops right after "bestmove ", the second adds the move and
        // its line end. The result thus ends at a line end, and the next call starts with fresh
        // output. The newline in the marker ties it to the start of a line.
        e_.send(commands);
        bool found = false;
        std::string out = e_.readUntil("\nbestmove ", kTimeoutMs, &found);
        EXPECT_TRUE(found) << out;
        return out + e_.readUntil("\n", kTimeoutMs);
    }
    // For exchanges that end without a bestmove line, such as setoption. The caller must read the
    // answer itself, or it turns up at the front of the next reply().
    EngineProcess& process() { return e_; }

private:
    EngineProcess e_;
};

// The whole reply to a "go" answered from the book; `before` is what the probe wrote
// about other records.
std::string hit(int frequency, const std::string& move, const std::string& before = "") {
    // hit(3, "e1d1") gives the allocation line, an empty line, " book hit, freq 3" and "bestmove
    // e1d1". There is no "info" line in it, so an exact match also shows that no search output
    // came before the move.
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
    // The records are written in the order given, which is what the tie cases rest on. 0x01020304
    // has four different bytes, so a dropped or swapped byte would print another number than
    // 16909060. "xxxxxxxx" fills the whole move field, so the expected message also shows that
    // reading stops after eight characters. The parse message has no line end of its own: in a
    // miss, "info depth 1" follows it on the same line.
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
        // The expected text itself tells the two kinds of case apart. A hit has a fixed reply and
        // is compared whole. After a miss comes a search whose scores and moves are not fixed, so
        // only the beginning is compared, and the rest is searched for a late "book hit".
        if (c.expected.find("book hit") == std::string::npos) {
            EXPECT_EQ(reply.substr(0, c.expected.size()), c.expected);
            EXPECT_EQ(reply.find("book hit"), std::string::npos) << reply;
        } else {
            EXPECT_EQ(reply, c.expected);
        }
    }
}

// Three records form a chain, each keyed by the position that the move before it leads to.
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
    // No position command comes before this "go": the engine must have played e2e4 on its own
    // board, or the key of the second record would not be found.
    EXPECT_EQ(e.reply("go depth 1\n"), hit(40, "e7e5"));
    // The same kind of lookup, but with the moves given by the position command. Both ways of
    // reaching a position must lead to the same sort of key, here with e6 as the en-passant
    // square.
    EXPECT_EQ(e.reply("position startpos moves e2e4 e7e5\ngo depth 1\n"), hit(30, "g1e2"));
}

// e2a2 is a proper rook move by its geometry, but it opens the e-file to the rook on e7. The probe
// therefore has to test the king's safety as well as the way the piece moves.
TEST(BookProbe, MoveLeavingTheKingAttackedIsPassedOver) {
    // The rook on e2 is pinned by the rook on e7.
    const std::string fen = "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1";
    const uint64_t key = keyOf(fen);
    {
        // The pinned move has 500 against 3, so if it were dropped only after the highest
        // frequency had been chosen, e1d1 would not be played.
        BookEngine e(bookFile({{key, "e2a2", 500}, {key, "e1d1", 3}}), 2);
        EXPECT_EQ(e.reply("position fen " + fen + "\ngo depth 1\n"), hit(3, "e1d1"));
    }
    {
        // With the pinned move as the only record nothing is left to play, and the engine must go
        // on to search.
        BookEngine e(bookFile({{key, "e2a2", 500}}), 1);
        const std::string reply = e.reply("position fen " + fen + "\ngo depth 1\n");
        EXPECT_EQ(reply.substr(0, miss().size()), miss()) << reply;
    }
}

TEST(BookProbe, NotConsultedWithoutOwnBookNorInUntimedSearches) {
    const std::string book = bookFile({{keyOf(kStartFen), "e2e4", 120}});
    BookEngine e(book, 1);

    e.process().send("setoption name OwnBook value false\n");
    // Both confirmations end in "book", so one marker serves for turning the book off and on.
    // Reading the line here also keeps it out of the next reply.
    EXPECT_EQ(e.process().readUntil("book\n", kTimeoutMs), " not using book\n");
    std::string reply = e.reply("position startpos\ngo depth 1\n");
    EXPECT_EQ(reply.substr(0, miss().size()), miss()) << reply;

    e.process().send("setoption name OwnBook value true\n");
    EXPECT_EQ(e.process().readUntil("book\n", kTimeoutMs), " using book\n");
    // The same process answers from the book again, so switching OwnBook off does not lose the
    // records read at start-up.
    EXPECT_EQ(e.reply("position startpos\ngo depth 1\n"), hit(120, "e2e4"));

    for (const char* go : {"go infinite\n", "go ponder wtime 60000 btime 60000\n"}) {
        SCOPED_TRACE(go);
        e.process().send(std::string("position startpos\n") + go);
        bool found = false;
        // Neither of these searches ends by itself, so the test waits for depth 2 as proof that a
        // search is running, and only then sends "stop".
        const std::string out = e.process().readUntil("info depth 2 ", kTimeoutMs, &found);
        EXPECT_TRUE(found) << out;
        // The text read before "stop" is joined to the rest, because a book hit would show up in
        // that first part.
        reply = out + e.reply("stop\n");
        EXPECT_EQ(reply.find("book hit"), std::string::npos) << reply;
    }
}

TEST(BookLoad, SizeLineCountsWholeRecords) {
    std::vector<Record> records;
    // The keys count up from one base and the frequencies run from 0 to 199, so the records are
    // all different while none belongs to the start position.
    for (int i = 0; i < 200; ++i) records.push_back({0x1234567890ABCDEFULL + static_cast<uint64_t>(i), "a2a3", i});
    const std::string whole = bookFile(records);
    // 200 records of 24 bytes make 4800 bytes. Ten more bytes do not complete another record, 23
    // bytes are one short of the first, and an empty file holds none. The size line still reports
    // the full number of bytes in each case.
    const std::string cases[] = {whole, whole + std::string(10, 'z'), std::string(23, '\0'), std::string()};
    // Matched to the cases by index, so a new case needs its count at the same place here and a
    // higher bound in the loop.
    const int entries[] = {200, 200, 0, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].size());
        BookEngine e(cases[i], entries[i]);
        // None of these records is for the start position.
        const std::string reply = e.reply("position startpos\ngo depth 1\n");
        EXPECT_EQ(reply.substr(0, miss().size()), miss()) << reply;
    }
}

// ---------------------------------------------------------------------------------
// vorn book build and show
// ---------------------------------------------------------------------------------

std::string fixture(const char* name) {
    // An empty result is reported with the fixture's name, which is easier to trace than the wrong
    // summary that would follow from building a book out of nothing.
    const std::string text = testData(name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

// "1 game", "2 games".
std::string counted(int n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

// The byte count follows from the records at 24 bytes each: summary(2, 0, 26, 27) ends in "27
// records, 648 bytes written". Games with warnings are also part of the number of games read.
std::string summary(int games, int warned, int positions, int records) {
    return "binbook.bin: " + counted(games, "game") + " read, " + std::to_string(warned) + " with warnings, " +
           counted(positions, "position") + ", " + counted(records, "record") + ", " + counted(24 * records, "byte") +
           " written\n";
}

// The book built from `dir`'s files with `args` after "book build binbook.bin".
std::string build(const ScratchDir& dir, std::vector<std::string> args, const std::string& expectedOut,
                  const std::string& expectedErr = "", const std::string& input = "") {
    // The fixed words go in front and the rest stays in the caller's order, so a test can put
    // options before or after the input files.
    args.insert(args.begin(), {"book", "build", "binbook.bin"});
    ToolOptions o;
    o.input = input;
    const ToolRun r = runToolIn(dir, args, o);
    // Warnings do not change the exit status: a build that leaves out part of a game still ends
    // with 0, and only expectedErr tells the difference.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expectedOut);
    EXPECT_EQ(r.err, expectedErr);
    return dir.read("binbook.bin");
}

// Starts a new engine for each call, so no board or option carries over. `commands` must end with
// a line end, or "go depth 1" would run into its last line.
std::string reply(const std::string& book, int records, const std::string& commands) {
    BookEngine e(book, records);
    return e.reply(commands + "go depth 1\n");
}

// Five plies, which leaves Black to move where the two games part. The line end is included
// because reply() needs it.
const std::string kAfterG3 = "position startpos moves b1d5 e7e6 d5f4 g7g6 g2g3\n";

TEST(BookBuild, XBoardGamesGiveTheBookMovesTheyCount) {
    // Two games that XBoard saved of Vorn against Vorn: the same first five plies, then
    // g8e4 (the game White won) and d7d5 (the draw).
    ScratchDir dir;
    dir.write("games.pgn", fixture("xboard_vorn.pgn"));

    // 27 records over 26 positions means that just one position has two moves: the one after g2g3,
    // with g8e4 and d7d5. All the others have a single move.
    std::string book = build(dir, {"games.pgn"}, summary(2, 0, 26, 27));
    EXPECT_EQ(reply(book, 27, "position startpos\n"), hit(2, "b1d5"));
    EXPECT_EQ(reply(book, 27, "position startpos moves b1d5\n"), hit(2, "e7e6"));
    EXPECT_EQ(reply(book, 27, kAfterG3), hit(1, "g8e4")) << "a tie goes to the move seen first";

    // By result: White's moves 2 for the win and 1 for the draw; Black's lost move is out.
    book = build(dir, {"games.pgn", "--by-result"}, summary(2, 0, 21, 21));
    // The win gives White's move 2 and the draw gives it 1, hence 3, although the move was played
    // twice.
    EXPECT_EQ(reply(book, 21, "position startpos\n"), hit(3, "b1d5"));
    // g8e4 earned Black nothing in the lost game and is left out, so d7d5 wins with the single
    // point of the draw, although g8e4 was seen first. Six records disappear but only five
    // positions, since this one keeps a move.
    EXPECT_EQ(reply(book, 21, kAfterG3), hit(1, "d7d5"));

    // Only the moves both games played.
    book = build(dir, {"--min-count", "2", "games.pgn"}, summary(2, 0, 5, 5));
    // The five shared plies were each played twice and are the five records left. The last of them
    // is g2g3.
    EXPECT_EQ(reply(book, 5, "position startpos moves b1d5 e7e6 d5f4 g7g6\n"), hit(2, "g2g3"));
    // Both sixth plies were played once, below the minimum of 2, so the position has no record at
    // all and the engine searches.
    std::string r = reply(book, 5, kAfterG3);
    EXPECT_EQ(r.substr(0, miss().size()), miss()) << r;

    // The first ply alone.
    book = build(dir, {"games.pgn", "--plies", "1"}, summary(2, 0, 1, 1));
    EXPECT_EQ(reply(book, 1, "position startpos\n"), hit(2, "b1d5"));
    // The limit counts plies, not full moves: with 1, even Black's first reply is missing.
    r = reply(book, 1, "position startpos moves b1d5\n");
    EXPECT_EQ(r.substr(0, miss().size()), miss()) << r;
}

// With no position words the tool shows the start position. Otherwise the words may be a FEN in
// one argument, a FEN split into its fields, or moves from the start.
std::string show(const ScratchDir& dir, const std::vector<std::string>& position) {
    std::vector<std::string> args = {"book", "show", "binbook.bin"};
    args.insert(args.end(), position.begin(), position.end());
    const ToolRun r = runToolIn(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

std::string keyLine(const std::string& fen, int records) {
    // Sixteen hexadecimal digits and the closing NUL. The format pads with zeros, so a key with
    // leading zero digits keeps its width.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llX", static_cast<unsigned long long>(keyOf(fen)));
    return std::string("position key ") + hex + ": " + std::to_string(records) + (records == 1 ? " record\n" : " records\n");
}

// The legend comes after the rows when one of them has the star; kNoMove stands in its place for a
// position without a record.
const std::string kPlays = "* the engine plays this move here\n";
const std::string kNoMove = "no book move here\n";

TEST(BookBuild, EverySyntaxFormWithCrlfAndByteOrderMark) {
    ScratchDir dir;
    const std::string pgn = fixture("syntax.pgn");
    std::string crlf = "\xEF\xBB\xBF";
    // Rewrites each line end, which presumes that the fixture has plain "\n" only. A "\r\n"
    // already there would become "\r\r\n".
    for (char c : pgn) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    dir.write("syntax.pgn", pgn);
    dir.write("crlf.pgn", crlf);
    // The "%s" is filled in by replace() below, not by printf. Game 5 still counts as read, and
    // its two plies before the illegal one go into the book.
    const std::string warning = "vorn book: %s: game 5 (line 40, White \"Eve\", Black \"Fay\", Round \"3\"), ply 3 "
                                "\"Ke3\": illegal move; the rest of the game is left out\n";
    auto warningFor = [&](const char* file) {
        // Works on a copy, so the template keeps its placeholder for the second file.
        std::string w = warning;
        return w.replace(w.find("%s"), 2, file);
    };
    const std::string crlfBook = build(dir, {"crlf.pgn"}, summary(7, 1, 44, 46), warningFor("crlf.pgn"));
    // Written to the same binbook.bin as the book before it, so the calls to show() below read
    // this one. The next check makes the order unimportant by requiring equal bytes.
    const std::string book = build(dir, {"syntax.pgn"}, summary(7, 1, 44, 46), warningFor("syntax.pgn"));
    EXPECT_EQ(book, crlfBook);

    // 1. e4 in games 1 and 5 (whose illegal third ply ends it), 1. d4 in games 2 and 7.
    EXPECT_EQ(show(dir, {}), keyLine(kStartFen, 2) + "* e2e4               2\n  d2d4               2\n" + kPlays +
                                 "binbook.bin: 46 records, 44 positions, 0 remainder bytes\n");
    EXPECT_EQ(reply(book, 46, "position startpos\n"), hit(2, "e2e4"));
    EXPECT_EQ(reply(book, 46, "position startpos moves d2d4 d7d5\n"), hit(1, "g1f3"));
    // The games from FEN tags, with the nightrider written H and N.
    const char* riders = "k7/8/8/H7/8/8/8/H3H2K w - - 0 1";
    // a1e3 is two knight steps in one line, a1-c2-e3, which only a nightrider can make in one
    // move.
    EXPECT_EQ(show(dir, {riders}), keyLine(riders, 1) + "* a1e3               1\n" + kPlays);
    const char* castling = "r3k2r/3p4/8/8/8/8/3P4/R3K1NR w KQkq - 0 1";
    // Castling is stored as the king's own move, e1c1, and not in the form a game file uses.
    EXPECT_EQ(show(dir, {castling}), keyLine(castling, 1) + "* e1c1               1\n" + kPlays);
    // The probe plays every promotion as a queen, so the others stay out of the book.
    const char* promotions = "4k3/PP4PP/8/8/8/8/pp4pp/4K3 w - - 0 1";
    EXPECT_EQ(show(dir, {promotions}), keyLine(promotions, 1) + "* a7a8q              1\n" + kPlays);
    const char* underPromotion = "Q7/1P1k2PP/8/8/8/8/pp4pp/4K3 w - - 0 2";
    // The game did go on from here, but by promoting to something other than a queen, so the
    // position has no record.
    EXPECT_EQ(show(dir, {underPromotion}), keyLine(underPromotion, 0) + kNoMove);
    const char* later = "QN4RN/8/4k3/8/8/8/1p4pp/n3K3 b - - 0 4";
    // This board already holds pieces from such promotions, a knight on b8 and a rook on g8 among
    // them. The left-out moves are still played on the board, and counting goes on after them.
    EXPECT_EQ(show(dir, {later}), keyLine(later, 1) + "* b2b1q              1\n" + kPlays);
}

TEST(BookBuild, MoveListsFromStandardInput) {
    ScratchDir dir;
    // One game on each line, with or without the "position startpos moves" prefix. In the last one
    // Black cannot play e2e4, so only its first ply counts.
    const std::string lists = "e2e4 e7e5\nposition startpos moves e2e4 c7c5\nd2d4\ne2e4 e2e4\n";
    const std::string book =
        build(dir, {"-"}, summary(4, 1, 2, 4),
              "vorn book: standard input: game 4 (line 4), ply 2 \"e2e4\": illegal move; the rest of the game is "
              "left out\n",
              lists);
    // e2e4 gets 3 from games 1, 2 and 4, and d2d4 gets 1. With e7e5 and c7c5 after e2e4 that makes
    // four records in two positions.
    EXPECT_EQ(show(dir, {}), keyLine(kStartFen, 2) + "* e2e4               3\n  d2d4               1\n" + kPlays +
                                 "binbook.bin: 4 records, 2 positions, 0 remainder bytes\n");
    EXPECT_EQ(reply(book, 4, "position startpos moves e2e4\n"), hit(1, "e7e5"));

    // One of each: the summary says so.
    build(dir, {"-"}, "binbook.bin: 1 game read, 0 with warnings, 1 position, 1 record, 24 bytes written\n", "",
          "e2e4\n");
}

TEST(BookBuild, AGameThatTheEndOfTheFileCutsIsWarnedAbout) {
    struct Case {
        const char* name;
        std::string pgn, warning;
        int games, positions, records;
    };
    // The numbers after each warning are games, positions and records. In "after a move" both
    // games begin at the start position, which has d4 and e4 there, so five plies make five
    // records but only four positions. The broken result "1/2-1" is not reported as a wrong move.
    const Case cases[] = {
        // The end of the file ends the last word: a move with no line end after it counts.
        {"after a move without a line end", "[White \"Ann\"]\n1. e4 e5 2. Hf3 Ha6 3. Bc4",
         "game 1 (line 1, White \"Ann\"), the file ends after ply 5, before the game's result", 1, 5, 5},
        {"a wrong move without a line end", "1. e4 e5 2. Qh9",
         "game 1 (line 1), ply 3 \"Qh9\": move not understood; the rest of the game is left out", 1, 2, 2},
        {"inside a result", "1. e4 e5 1/2-1",
         "game 1 (line 1), the file ends after ply 2, before the game's result", 1, 2, 2},
        {"after a move", "1. d4 d5 *\n\n1. e4 e5 2. Hf3\n",
         "game 2 (line 3), the file ends after ply 3, before the game's result", 2, 4, 5},
        {"before the moves", "1. d4 d5 *\n\n[White \"Bob\"]\n",
         "game 2 (line 3, White \"Bob\"), the file ends before the game's moves", 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("cut.pgn", c.pgn);
        // The 1 is the number of games with warnings: each case cuts exactly one game, and the
        // moves before the cut still make a book.
        build(dir, {"cut.pgn"}, summary(c.games, 1, c.positions, c.records),
              "vorn book: cut.pgn: " + c.warning + "\n");
    }
}

TEST(BookShow, MarksTheProbesMoveAndFlagsWhatItPassesOver) {
    ScratchDir dir;
    const uint64_t start = keyOf(kStartFen);
    const char* pinned = "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1";
    const char* promotion = "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
    const std::string afterE4 = "rnbqkbhr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // Nine whole records for four positions, then ten stray bytes. Those of the start position and
    // of the pinned rook are mixed, so the tool has to pick them out by key.
    dir.write("binbook.bin", bookFile({{start, "e2e5", 900},
                                       {start, "z9e4", 500},
                                       {start, "e2e4", 120},
                                       {start, "d2d4", 120},
                                       {keyOf(pinned), "e2a2", 500},
                                       {start, "g1f3", 0},
                                       {keyOf(pinned), "e1d1", 3},
                                       {keyOf(promotion), "b7b8h", 10},
                                       {keyOf(afterE4), "e7e5", 7}}) +
                                 std::string(10, 'x'));
    // The star must skip the 900 and the 500, which cannot be played, and go to the first of the
    // two moves with 120. Only this call, without a position, ends with the totals of the file.
    EXPECT_EQ(show(dir, {}), keyLine(kStartFen, 5) +
                                 "  e2e5             900  illegal\n"
                                 "  z9e4             500  not a move\n"
                                 "* e2e4             120\n"
                                 "  d2d4             120\n"
                                 "  g1f3               0  never played: frequency not above 0\n" +
                                 kPlays + "binbook.bin: 9 records, 4 positions, 10 remainder bytes\n");
    EXPECT_EQ(show(dir, {"4k3/4r3/8/8/8/8/4R3/4K3", "w", "-", "-", "0", "1"}),
              keyLine(pinned, 2) + "  e2a2             500  illegal: leaves the king attacked\n"
                                   "* e1d1               3\n" + kPlays);
    // The stored letter is h, but the probe plays promotions as a queen, so the row keeps its star
    // and says what will be played.
    EXPECT_EQ(show(dir, {promotion}), keyLine(promotion, 1) + "* b7b8h             10  played as b7b8q\n" + kPlays);
    EXPECT_EQ(show(dir, {"e2e4"}), keyLine(afterE4, 1) + "* e7e5               7\n" + kPlays);
    EXPECT_EQ(show(dir, {"e2e4", "e7e5"}),
              keyLine("rnbqkbhr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", 0) + kNoMove);

    // The second e2e4 comes when it is Black's turn. A wrong argument gives status 2 and the
    // usage; the file that cannot be read below gives status 1 and only its message.
    ToolRun r = runToolIn(dir, {"book", "show", "binbook.bin", "e2e4", "e2e4"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.substr(0, 44), "vorn book: not a legal move here: e2e4\nusage");
    r = runToolIn(dir, {"book", "show", "missing.bin"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vorn book: cannot read missing.bin: No such file or directory\n");
    EXPECT_EQ(r.out, "");
}

// Names beyond any code page, as a Windows command line hands them over: the files are
// read, written and shown by those names.
TEST(BookCommand, FileNamesInAnyScript) {
    ScratchDir dir;
    // Each of these characters takes three bytes in UTF-8, and the first name becomes E6 9C AC,
    // the bytes that the escaped form below spells out.
    const std::string book = "\u672c.bin", games = "\u68cb\u8b5c.pgn";
    dir.write(games, fixture("xboard_vorn.pgn"));
    ToolRun r = runToolIn(dir, {"book", "build", book, games});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string shown = "\\xE6\\x9C\\xAC.bin";  // the tool's messages escape what is not ASCII
    EXPECT_EQ(r.out, shown + ": 2 games read, 0 with warnings, 26 positions, 27 records, 648 bytes written\n");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{book, games}));
    dir.write("games.pgn", fixture("xboard_vorn.pgn"));
    // build() makes binbook.bin from the same games under plain names; equal bytes show that the
    // file name has no effect on the contents.
    EXPECT_EQ(dir.read(book), build(dir, {"games.pgn"}, summary(2, 0, 26, 27)));

    r = runToolIn(dir, {"book", "show", book});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with("\n" + shown + ": 27 records, 26 positions, 0 remainder bytes\n")) << r.out;
}

TEST(BookBuild, AFailedBuildLeavesTheEarlierBookAsItWas) {
    ScratchDir dir;
    const std::string earlier = bookFile({{keyOf(kStartFen), "a2a3", 5}, {1, "h2h3", 1}});
    dir.write("binbook.bin", earlier);
    dir.write("games.pgn", fixture("xboard_vorn.pgn"));
    dir.write("empty.pgn", "");
    dir.write("notes.txt", "# Notes\n\nThe engine reads [its book](binbook.bin) at start-up.\n");
    std::string noise;
    // Computed instead of random, so the bytes are the same in each run: i = 0 gives 13 >> 3 = 1,
    // and i = 1 gives 7932 >> 3 = 991, cut to the byte 0xDF.
    for (unsigned i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919u + 13u) >> 3);
    dir.write("noise.bin", noise);
    // In sorted order, as dir.list() returns the names.
    const std::vector<std::string> files = {"binbook.bin", "empty.pgn", "games.pgn", "noise.bin", "notes.txt"};

    struct Case {
        const char* name;
        std::vector<std::string> args;
        long sizeLimit;
        bool killed;
        std::string errBegin, errEnd;
    };
    // One input without a readable move fails the whole build, even next to a good one, as "a
    // text" shows. Its errBegin is empty, so whatever is printed before the last line is not
    // checked. The killed case has to stay last, since all cases share the folder and it may leave
    // a file that would upset a later listing.
    const Case cases[] = {
        {"an input that cannot be read", {"games.pgn", "missing.pgn"}, 0, false,
         "vorn book: cannot read missing.pgn: No such file or directory\n", ""},
        {"no games", {"empty.pgn"}, 0, false, "vorn book: no move could be read from empty.pgn; nothing written\n",
         ""},
        {"a text", {"games.pgn", "notes.txt"}, 0, false, "",
         "vorn book: no move could be read from notes.txt; nothing written\n"},
        {"random bytes", {"noise.bin"}, 0, false, "", "vorn book: no move could be read from noise.bin; nothing written\n"},
#ifndef _WIN32  // Windows has no limit on the size of a process's files to set
        {"the disk fills up", {"games.pgn", "--plies", "200"}, 1024, false, "vorn book: cannot write binbook.bin.tmp-",
         ": File too large\n"},
        {"killed while writing", {"games.pgn", "--plies", "200"}, 1024, true, "", ""},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"book", "build", "binbook.bin"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolOptions o;
        // 1024 bytes have room for 42 records of 24 bytes. Without "--plies 200" the two games
        // give 27 records, 648 bytes, and the limit would never be reached.
        o.fileSizeLimit = c.sizeLimit;
        // With the signal ignored the write itself fails, and the tool can report the error and
        // tidy up. Otherwise SIGXFSZ ends the process in the middle of writing.
        o.ignoreSizeSignal = !c.killed;
        const ToolRun r = runToolIn(dir, args, o);
#ifndef _WIN32
        EXPECT_EQ(r.status, c.killed ? -SIGXFSZ : 1);
#else
        EXPECT_EQ(r.status, 1);
#endif
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.substr(0, c.errBegin.size()), c.errBegin);
        // The std::min keeps the start of the substring from wrapping below zero when the message
        // is shorter than the expected ending; substr would then throw instead of the check
        // failing.
        EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), c.errEnd.size())), c.errEnd);
        EXPECT_EQ(dir.read("binbook.bin"), earlier);
        // A killed process cannot remove its temporary file, so for that case only the earlier
        // book is checked.
        if (!c.killed) {
            EXPECT_EQ(dir.list(), files) << "nothing is left behind";
        }
    }

    const ToolRun r = runToolIn(dir, {"book", "build", "missing/binbook.bin", "games.pgn"});
    EXPECT_EQ(r.status, 1);
    // Compared only as far as ".tm", because the end of the temporary name differs from run to
    // run.
    EXPECT_EQ(r.err.substr(0, 47), "vorn book: cannot create missing/binbook.bin.tm");

    // A build that succeeds replaces the book whole.
    const std::string book = build(dir, {"games.pgn", "--plies", "1"}, summary(2, 0, 1, 1));
    EXPECT_EQ(book, bookFile({{keyOf(kStartFen), "b1d5", 2}}));
}

TEST(BookBuild, AReadOnlyBookIsLeftAsItWas) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    const std::string earlier = bookFile({{keyOf(kStartFen), "a2a3", 5}});
    dir.write("binbook.bin", earlier);
    dir.write("games.pgn", fixture("xboard_vorn.pgn"));
    const fs::path book = fs::path(dir.path()) / "binbook.bin";
    // This replaces the whole mode, so no one has the right to write, the owner included.
    fs::permissions(book, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Only the book's own mode stands in the way: the folder lets anyone make and rename
    // files in it. Root may write any file, so the build runs as an ordinary user then.
    fs::permissions(dir.path(), fs::perms::all);
    ToolOptions asUser;
    asUser.unprivileged = true;
    // A trial run: if the ordinary user cannot even start the program, a failing build would say
    // nothing about the book's mode.
    if (runToolIn(dir, {"--version"}, asUser).status != 0) GTEST_SKIP() << "the binary cannot be run as nobody here";

    const ToolRun r = runToolIn(dir, {"book", "build", "binbook.bin", "games.pgn"}, asUser);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // On POSIX systems renaming over a file needs rights to the folder only, so the rename alone
    // would not stop here. The message shows that the book's own mode counts too.
    EXPECT_EQ(r.err, "vorn book: cannot replace binbook.bin: Permission denied\n");
    EXPECT_EQ(dir.read("binbook.bin"), earlier);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"binbook.bin", "games.pgn"}));

    // Writable again, it is replaced.
    fs::permissions(book, fs::perms::owner_write, fs::perm_options::add);
    build(dir, {"games.pgn", "--plies", "1"}, summary(2, 0, 1, 1));
}

TEST(BookBuild, TemporaryFilesOfEndedBuildsAreRemoved) {
    ScratchDir dir;
    dir.write("games.pgn", fixture("xboard_vorn.pgn"));
    std::vector<std::string> kept = {"binbook.bin", "games.pgn"};
#ifndef _WIN32  // Windows has no limit on the size of a process's files to set
    // A build killed while it writes its book leaves the temporary file.
    ToolOptions killed;
    killed.fileSizeLimit = 1024;
    killed.ignoreSizeSignal = false;
    EXPECT_EQ(runToolIn(dir, {"book", "build", "binbook.bin", "games.pgn", "--plies", "200"}, killed).status,
              -SIGXFSZ);
    // The two names are the temporary file and games.pgn. The killed build had not yet put a
    // binbook.bin in place, and the temporary name sorts first.
    ASSERT_EQ(dir.list().size(), 2u);
    EXPECT_EQ(dir.list()[0].substr(0, 16), "binbook.bin.tmp-");
#endif
    dir.write("binbook.bin.tmp-4000000000", "no process has this id");
    // The test's own process is running during the build, so a file with its id must be taken for
    // one still in use.
    const std::string running = "binbook.bin.tmp-" + std::to_string(testProcessId());
    // Three names that the clean-up must leave alone: the id of a live process, an ending that is
    // not a number, and the temporary file of another book.
    for (const std::string& name :
         {running, std::string("binbook.bin.tmp-12x"), std::string("other.bin.tmp-4000000000")}) {
        dir.write(name, "not an ended build's");
        kept.push_back(name);
    }
    // dir.list() is sorted, and the names were added in another order.
    std::sort(kept.begin(), kept.end());

    build(dir, {"games.pgn", "--plies", "1"}, summary(2, 0, 1, 1));
    // binbook.bin.tmp-4000000000 and the killed build's file are not in the list, so this one
    // comparison checks both what is removed and what stays.
    EXPECT_EQ(dir.list(), kept);
}

#if !defined(_WIN32) && !defined(VORN_SANITIZED)  // no limit on the address space to set there
TEST(BookBuild, RunningOutOfMemoryIsAnErrorAndTheBookIsLeftAsItWas) {
    // Games of pawn steps, one a line, that reach a quarter of a million different pairs:
    // each pawn steps once, one square or two, in a random order.
    std::mt19937 random(11);
    // The standard fixes the numbers of mt19937 but not those of its distributions, so a plain
    // remainder gives the same games with any library.
    auto below = [&](unsigned n) { return static_cast<size_t>(random() % n); };
    std::string games;
    for (int g = 0; g < 20000; ++g) {
        std::string white = "abcdefgh", black = "abcdefgh";
        // Shuffles from the end: each place swaps with a random one at or before it, so both
        // strings keep all eight files, each once.
        for (int i = 7; i > 0; --i) {
            std::swap(white[static_cast<size_t>(i)], white[below(static_cast<unsigned>(i) + 1)]);
            std::swap(black[static_cast<size_t>(i)], black[below(static_cast<unsigned>(i) + 1)]);
        }
        // A white pawn gets no further than rank 4 and a black one no further than rank 5, so no
        // pawn blocks another and each order of steps can be played. A game has 16 plies.
        for (size_t i = 0; i < 8; ++i) {
            games += std::string(1, white[i]) + "2" + white[i] + (below(2) ? "3 " : "4 ");
            games += std::string(1, black[i]) + "7" + black[i] + (below(2) ? "6 " : "5 ");
        }
        games += "\n";
    }
    ScratchDir dir;
    const std::string earlier = bookFile({{keyOf(kStartFen), "a2a3", 5}});
    dir.write("binbook.bin", earlier);
    dir.write("games.txt", games);
    ToolOptions small;
    small.memoryLimit = 24L << 20;  // the program itself runs in half of it
    const ToolRun r = runToolIn(dir, {"book", "build", "binbook.bin", "games.txt"}, small);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, 37), "vorn book: out of memory in games.txt") << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - std::min<size_t>(r.err.size(), 18)), "; nothing written\n");
    EXPECT_EQ(dir.read("binbook.bin"), earlier);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"binbook.bin", "games.txt"}));

    // With room, the same games make a book.
    const ToolRun whole = runToolIn(dir, {"book", "build", "binbook.bin", "games.txt"});
    // The same input with no limit succeeds, so the failure above came from the memory and not
    // from the games.
    EXPECT_EQ(whole.status, 0) << whole.err;
}
#endif

TEST(BookCommand, BadArgumentsGiveTheUsageAfterWhatIsWrong) {
    ScratchDir dir;
    dir.write("games.pgn", "1. e4 *\n");
    struct Case {
        std::vector<std::string> args;
        std::string what;  // the line before the usage; none when nothing was asked
    };
    // The limits are tried from both sides: 0 and 992 are refused here and 991 is accepted at the
    // end. 2147483647 is the highest frequency that the signed 32-bit field of a record can hold.
    // The escape character comes back as the text \x1B, so an argument cannot control the terminal
    // through the message.
    const Case cases[] = {
        {{"book"}, ""},
        {{"book", "make"}, "unknown command make"},
        {{"book", "build"}, "book build needs OUT and at least one INPUT"},
        {{"book", "build", "binbook.bin"}, "book build needs OUT and at least one INPUT"},
        {{"book", "build", "binbook.bin", "games.pgn", "--plies"}, "--plies must be 1..991 (got nothing)"},
        {{"book", "build", "binbook.bin", "games.pgn", "--plies", "0"}, "--plies must be 1..991 (got 0)"},
        {{"book", "build", "binbook.bin", "games.pgn", "--plies", "992"}, "--plies must be 1..991 (got 992)"},
        {{"book", "build", "binbook.bin", "games.pgn", "--plies", "1000"}, "--plies must be 1..991 (got 1000)"},
        {{"book", "build", "binbook.bin", "games.pgn", "--plies", "16x"}, "--plies must be 1..991 (got 16x)"},
        {{"book", "build", "binbook.bin", "games.pgn", "--min-count", "0"}, "--min-count must be 1..2147483647 (got 0)"},
        {{"book", "build", "binbook.bin", "games.pgn", "--min-count", "2147483648"},
         "--min-count must be 1..2147483647 (got 2147483648)"},
        {{"book", "build", "binbook.bin", "games.pgn", "--min-count", "\x1b[2J"},
         "--min-count must be 1..2147483647 (got \\x1B[2J)"},
        {{"book", "build", "binbook.bin", "games.pgn", "--by-results"}, "unknown option --by-results"},
        {{"book", "show"}, "book show needs BOOK"},
        {{"book", "show", "--all"}, "unknown option --all"},
        {{"book", "show", "binbook.bin", "8/8/8/8/8/8/8/8", "w"}, "refused FEN, wrong board: 8/8/8/8/8/8/8/8 w"},
    };
    const std::string usage = "usage: vorn book build OUT INPUT... [--plies N] [--min-count K] [--by-result]\n";
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const ToolRun r = runToolIn(dir, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // With nothing wrong to name, the usage has to be the very first output, so no prefix is
        // expected.
        const std::string before = c.what.empty() ? "" : "vorn book: " + c.what + "\n";
        EXPECT_EQ(r.err.substr(0, before.size() + usage.size()), before + usage);
    }
    // The refused calls wrote nothing, not even an empty or temporary book.
    EXPECT_EQ(dir.list(), std::vector<std::string>{"games.pgn"});
    const ToolRun r = runToolIn(dir, {"book", "build", "binbook.bin", "games.pgn", "--plies", "991"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Asked for, the usage goes to standard output.
    for (const char* help : {"--help", "-h"}) {
        // Usage that was asked for is a normal result, with status 0 and standard output; after a
        // bad argument it goes to standard error with status 2.
        const ToolRun h = runToolIn(dir, {"book", help});
        EXPECT_EQ(h.status, 0);
        EXPECT_EQ(h.err, "");
        EXPECT_EQ(h.out.substr(0, usage.size()), usage);
    }
}

}  // namespace
