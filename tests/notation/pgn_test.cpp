// SPDX-License-Identifier: GPL-3.0-or-later
// Game files: SAN and coordinate moves matched against the legal moves, and the PGN and
// move-list readers, which must hand over the same games whatever pieces the file
// arrives in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "support/fixtures.h"
#include "support/test_data.h"

namespace {

// ---------------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------------

const char* const START = "rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Nightriders on a1, a5 and e1: a1 and a5 both reach e3, a5 and e1 both reach b7.
const char* const RIDERS = "k7/8/8/H7/8/8/8/H3H2K w - - 0 1";
// The nightrider on e1 is pinned by the rook on c1; a1 and e1 both reach c2.
const char* const PINNED = "k7/8/8/8/8/8/8/H1r1H2K w - - 0 1";
// Both kings and all four rooks stand at home with empty squares between them, so either wing is
// open to White.
const char* const CASTLING = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
// The pawn can push to e8 or take the rook on d8, so quiet and capturing promotions come from the
// same position.
const char* const PROMOTION = "3r3k/4P3/8/8/8/8/8/4K3 w - - 0 1";

// Folds both outcomes into one string, the coordinate text of a played move or the word for its
// refusal, so a single table column can hold either. Each call sets up its own position and leaves
// a played move on the board.
std::string played(const char* fen, const char* text) {
    setUp(fen);
    const Snapshot before = snapshot();
    Move m = 0;
    const MoveTextResult r = playGameMove(text, m);
    // Played returns from inside the switch and the refusals drop through to the shared check
    // below. With no default label, a compiler that warns about unhandled enumerators points here
    // when a result is added.
    switch (r) {
        case MoveTextResult::Played:
            EXPECT_EQ(pos.ply, 0);
            EXPECT_EQ(undoCount, 1);
            // The record and the out-parameter must name the same move, flags included.
            EXPECT_EQ(undoList[0].move, m);
            return moveToText(m);
        case MoveTextResult::NotUnderstood: break;
        case MoveTextResult::Illegal: break;
        case MoveTextResult::Ambiguous: break;
        case MoveTextResult::RecordFull: break;
    }
    EXPECT_TRUE(snapshot() == before) << "a refused move changed the position";
    // The last branch takes whatever the tests above it did not match, so a new kind of refusal
    // would be reported as "record full" until it gets its own line.
    return r == MoveTextResult::NotUnderstood ? "not understood"
           : r == MoveTextResult::Illegal     ? "illegal"
           : r == MoveTextResult::Ambiguous   ? "ambiguous"
                                              : "record full";
}

TEST(GameMoveText, PlaysTheOneLegalMoveTheTextNames) {
    struct Case {
        const char* fen;
        const char* text;
        const char* expected;
    };
    // Disambiguation is traced on RIDERS. For "H1e3" the rank leaves the riders on a1 and e1, and
    // of these just a1 rides to e3, over c2. For "Hae3" the file leaves a1 and a5, which both
    // arrive there, so the text stays ambiguous. "Hab7" works because a1 cannot reach b7 while a5
    // can. Candidates are counted after legality: on PINNED, "Hc2" has two riders that reach c2
    // but one that may move. N is accepted as another letter for H, and check marks and annotation
    // signs at the end are ignored.
    const Case cases[] = {
        {START, "e4", "e2e4"},
        {START, "e4!?", "e2e4"},
        {START, "e2-e4", "e2e4"},
        {START, "e2e4", "e2e4"},
        {START, "Pe4", "e2e4"},
        {START, "Hf3", "g1f3"},
        {START, "Nf3", "g1f3"},
        {START, "Hd5", "b1d5"},
        {START, "Nxe7", "b1e7"},  // the ride over c3 and d5
        {START, "Hxe7+", "b1e7"},
        {START, "Hbf3", "illegal"},  // the ride from b1 is blocked on d2
        {START, "e5", "illegal"},
        {START, "Ke2", "illegal"},
        {START, "e2e5", "illegal"},
        {START, "xe4", "not understood"},
        {START, "Zf3", "not understood"},
        {START, "e9", "not understood"},
        {START, "", "not understood"},
        {START, "--", "not understood"},
        {RIDERS, "He3", "ambiguous"},
        {RIDERS, "Hae3", "ambiguous"},
        {RIDERS, "H1e3", "a1e3"},
        {RIDERS, "H5e3", "a5e3"},
        {RIDERS, "Ha5e3", "a5e3"},
        {RIDERS, "Hab7", "a5b7"},
        {RIDERS, "Heb7", "e1b7"},
        {RIDERS, "Hb7", "ambiguous"},
        {PINNED, "Hc2", "a1c2"},  // the pinned one needs no disambiguation
        {PINNED, "Hd3", "illegal"},
        {CASTLING, "O-O", "e1g1"},
        {CASTLING, "0-0", "e1g1"},
        {CASTLING, "O-O-O", "e1c1"},
        {CASTLING, "0-0-0+", "e1c1"},
        {CASTLING, "e1c1", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "O-O", "illegal"},
        {PROMOTION, "e8=Q", "e7e8q"},
        {PROMOTION, "e8Q#", "e7e8q"},
        {PROMOTION, "e8=R", "e7e8r"},
        {PROMOTION, "e8=B", "e7e8b"},
        {PROMOTION, "e8=H", "e7e8h"},
        {PROMOTION, "e8N", "e7e8h"},
        {PROMOTION, "exd8=Q", "e7d8q"},
        {PROMOTION, "exd8H", "e7d8h"},
        {PROMOTION, "e7e8h", "e7e8h"},
        {PROMOTION, "e8", "ambiguous"},  // four promotions
        {PROMOTION, "e7e8", "illegal"},  // as the engine reads it: a promotion needs its letter
        {PROMOTION, "e8=K", "not understood"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " : " + c.text);
        EXPECT_EQ(played(c.fen, c.text), c.expected);
    }
}

TEST(GameMoveText, RefusedWhenTheGameRecordIsFull) {
    setUp(START);
    // The counter alone is raised, after setUp, to pretend that a long game was played; the
    // entries below it hold no moves. Since e4 is legal at the start, the refusal can come from
    // the limit alone.
    undoCount = GAME_RECORD_LIMIT;
    Move m = 0;
    EXPECT_EQ(playGameMove("e4", m), MoveTextResult::RecordFull);
    EXPECT_EQ(undoCount, GAME_RECORD_LIMIT);
    // Put back by hand so that nothing afterwards takes the unwritten entries for moves that could
    // be undone.
    undoCount = 0;
}

// ---------------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------------

// Everything a reader hands over, one line per call.
class Transcript : public GameSink {
public:
    void beginGame(long line) override { text += "begin " + std::to_string(line) + "\n"; }
    void tag(std::string_view name, std::string_view value) override {
        text += "tag " + std::string(name) + "=" + std::string(value) + "\n";
    }
    void move(std::string_view t) override { text += std::string(t) + "\n"; }
    void cutOff() override { text += "cut off\n"; }
    void unclosedTag(long line) override { text += "unclosed tag " + std::to_string(line) + "\n"; }
    void endGame(GameResult r) override {
        const char* names[] = {"*", "1-0", "0-1", "1/2-1/2"};
        text += std::string("end ") + names[static_cast<int>(r)] + "\n";
    }
    std::string text;
};

// What the readers make of `input` handed over whole; the same must come out when it
// arrives one byte at a time.
std::string read(const std::string& input) {
    // Each run gets its own sink and reader, so nothing carries over from the first way of feeding
    // to the second.
    Transcript whole, bytes;
    {
        GameFileReader r(whole);
        r.feed(input.data(), input.size());
        // finish is what tells the reader that no more bytes will come. Only then can it settle an
        // open game and decide whether the last token was complete or cut.
        r.finish();
    }
    {
        GameFileReader r(bytes);
        // One byte per call puts a break inside each token, each CRLF pair and the byte-order
        // mark, so the reader has to keep its state between calls.
        for (char c : input) r.feed(&c, 1);
        r.finish();
    }
    // A difference between the two runs is reported here; callers then compare the whole-input
    // transcript alone.
    EXPECT_EQ(whole.text, bytes.text);
    return whole.text;
}

std::string fixture(const char* name) {
    const std::string text = testData(name);
    // An empty fixture fails by name. Without this, two empty transcripts could agree with each
    // other and hide the missing data.
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

TEST(GameFileReader, SmallCases) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"variations at any depth are dropped", "1. e4 (1. d4 (1. c4 c5) d5 (1... Nf6)) 1... e5 2. Hf3 *",
         "begin 1\ne4\ne5\nHf3\nend *\n"},
        {"comments, glyphs, escapes",
         "%C escape line\n1.e4 {a comment\n[Event \"x\"] over lines} e5 ; to the end\n$14 2. Hf3 1-0",
         "begin 2\ne4\ne5\nHf3\nend 1-0\n"},
        {"move numbers with dots", "12...e5 13.Hf3 0-1", "begin 1\ne5\nHf3\nend 0-1\n"},
        {"a result ends a game; tags start the next", "[A \"1\"]\n1. e4 1/2-1/2\n[B \"2\"]\n1. d4 *",
         "begin 1\ntag A=1\ne4\nend 1/2-1/2\nbegin 3\ntag B=2\nd4\nend *\n"},
        {"a game without a result ends at the next tags", "1. e4 e5\n\n[White \"W\"]\n1. d4 *",
         "begin 1\ne4\ne5\nend *\nbegin 3\ntag White=W\nd4\nend *\n"},
        {"escapes in a tag value", "[Event \"a \\\"b\\\" \\\\ c\"]\n*", "begin 1\ntag Event=a \"b\" \\ c\nend *\n"},
        {"a tag value cut off at the line end", "[Event \"open\n[Site \"x\"]\n*",
         "begin 1\nunclosed tag 1\ntag Event=open\ntag Site=x\nend *\n"},
        // A tag that its line ends before "]" takes the rest of the line, moves and all.
        {"a tag without its bracket", "[Event \"x\" 1. e4 e5 *\n1. d4 *",
         "begin 1\nunclosed tag 1\ntag Event=x\nd4\nend *\n"},
        {"PGN without numbers", "e4 e5 Hf3 *", "begin 1\ne4\ne5\nHf3\nend *\n"},
        // The end of the text ends a word: the last move is whole, with or without a line
        // end, and so is a wrong one, which the sink then refuses.
        {"a last move at the very end", "1. e4 e5 2. O-O", "begin 1\ne4\ne5\nO-O\ncut off\nend *\n"},
        {"a wrong last move at the very end", "1. e4 e5 2. Qh9", "begin 1\ne4\ne5\nQh9\ncut off\nend *\n"},
        {"cut after a move", "1. e4 e5 2. Hf3\n", "begin 1\ne4\ne5\nHf3\ncut off\nend *\n"},
        {"cut in a result", "1. e4 1/2-1", "begin 1\ne4\ncut off\nend *\n"},
        {"cut after a move number", "1. e4 e5 2", "begin 1\ne4\ne5\ncut off\nend *\n"},
        {"cut in a comment", "1. e4 {unfinished", "begin 1\ne4\ncut off\nend *\n"},
        {"cut in a variation", "1. e4 (1. d4", "begin 1\ne4\ncut off\nend *\n"},
        {"cut in the tags", "[Event \"x\"]\n[Site \"y", "begin 1\ntag Event=x\nunclosed tag 2\ncut off\nend *\n"},
        {"a result at the very end", "1. e4 1-0", "begin 1\ne4\nend 1-0\n"},
        {"a move list needs no result", "e2e4 e7e5", "begin 1\ne2e4\ne7e5\nend *\n"},
        {"move lists, one game a line", "e2e4 e7e5\n\nd2d4 d7d5\r\n", "begin 1\ne2e4\ne7e5\nend *\nbegin 3\nd2d4\nd7d5\nend *\n"},
        {"move lists after blank and escape lines", "\n%x\n  e2e4\n", "begin 3\ne2e4\nend *\n"},
        {"the UCI position form", "position startpos moves e2e4 e7e5\nposition fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2\n",
         "begin 1\ne2e4\ne7e5\nend *\nbegin 2\ntag SetUp=1\ntag FEN=4k3/8/8/8/8/8/8/4K3 w - - 0 1\ne1e2\nend *\n"},
        {"a FEN without moves", "fen 4k3/8/8/8/8/8/8/4K3 b - - 0 1", "begin 1\ntag SetUp=1\ntag FEN=4k3/8/8/8/8/8/8/4K3 b - - 0 1\nend *\n"},
        {"a byte-order mark", "\xEF\xBB\xBF" "e2e4\n", "begin 1\ne2e4\nend *\n"},
        {"nothing", "", ""},
        {"blanks only", " \r\n\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.input), c.expected);
    }
}

TEST(GameFileReader, SyntaxFixtureKeepsTheMainLinesWithCrlfAndByteOrderMark) {
    const std::string pgn = fixture("syntax.pgn");
    const std::string text = read(pgn);
    std::string crlf = "\xEF\xBB\xBF";
    // Each newline becomes a CRLF pair behind a leading byte-order mark. The transcript has to
    // stay identical, line numbers included, so neither the mark nor the extra carriage return may
    // count as content or as a line.
    for (char c : pgn) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(read(crlf), text);

    // The first game: its tags with their escapes, and the main line alone.
    const std::string first = text.substr(0, text.find("end ") + 8);
    // The slice runs from the start to the first "end " plus eight characters, the length of "end
    // 1-0\n". A first game with a longer result would be cut short by that count.
    EXPECT_EQ(first,
              "begin 1\ntag Event=Club \"open\" 2026\ntag Site=Cafe \\ Lounge\ntag Date=2026.12.20\ntag Round=1\n"
              "tag White=Ann\ntag Black=Bob\ntag Result=1-0\n"
              "e4!\ne5?!\nHf3\nHa6\nBc4\nd6\nO-O\nBg4\nh3\nBxf3\nQxf3\nHf6!?\nBxf7+\nKd7\nQf5#\nend 1-0\n");
    size_t games = 0;
    // The search resumes one character past the last hit, so each "begin " is counted once and the
    // loop ends at npos.
    for (size_t at = text.find("begin "); at != std::string::npos; at = text.find("begin ", at + 1)) ++games;
    EXPECT_EQ(games, 7u);
    EXPECT_NE(text.find("Ha5c4\nend *\nbegin 40\n"), std::string::npos) << "the game without a result";
    EXPECT_NE(text.find("begin 57\nd4\nHf6\nc4\ne6\nend *\n"), std::string::npos) << "the game without tags";
}

// Whatever the bytes, the readers and the moves played from them stay within bounds
// (the sanitizer builds check that) and every game that begins also ends.
TEST(GameFileReader, AnyBytesAreSafe) {
    // Checks the order of calls instead of their content. cutOff is not overridden, so the base
    // class handles it.
    class Counter : public GameSink {
    public:
        void beginGame(long) override { ++open; }
        void tag(std::string_view, std::string_view) override {}
        void move(std::string_view t) override {
            Move m = 0;
            // A move may arrive only while exactly one game is open, that is after beginGame has
            // raised open and before endGame has raised closed. The text is also held to 64
            // characters, however long the run of bytes it came from.
            if (open != closed + 1 || t.size() > 64) bad = true;
            // The result is ignored on purpose: random text may be refused or played, and the
            // check is that neither outcome does harm to memory.
            playGameMove(t, m);
        }
        void endGame(GameResult) override {
            ++closed;
            // Played moves pile up in the global position and its record, so each finished game
            // goes back to the start. The first game relies on the setUp made before the reader.
            setUp(START);
        }
        long open = 0, closed = 0;
        // Collected as a flag and tested after the run, where the offending input can be printed
        // once.
        bool bad = false;
    };
    // Mostly characters with a meaning in PGN, so random strings open tags, comments, variations
    // and escapes often enough to reach the reader's inner states.
    const std::string alphabet = "[]{}()\"\\;%$*.-=+#!?/ \n\r\t01258abcdefghxOKQRBNHP\xEF\xBB\xBF";
    Lcg rng{20261222};
    for (int round = 0; round < 300; ++round) {
        std::string input;
        // A length of 0 can come up too, so finish is also tried after an empty feed.
        const int length = rng.below(400);
        // About one character in eight is an arbitrary byte, zero and values above 127 included;
        // the others come from the alphabet.
        for (int i = 0; i < length; ++i)
            input += rng.below(8) == 0 ? static_cast<char>(rng.below(256)) : alphabet[rng.below(static_cast<int>(alphabet.size()))];
        setUp(START);
        Counter c;
        GameFileReader r(c);
        r.feed(input.data(), input.size());
        r.finish();
        // Holds for truncated input as well: a game still open at the end has to be closed by
        // finish. The input is printed on failure so the case can be replayed.
        EXPECT_EQ(c.open, c.closed) << input;
        EXPECT_FALSE(c.bad) << input;
    }
}

}  // namespace
