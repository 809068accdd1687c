// SPDX-License-Identifier: GPL-3.0-or-later
// `vorn --strong`: the protocol chosen by the first word, and the tools bench, perft
// and eval; the opening book from binbook.bin.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "book/book.h"
#include "nnue/nnue.h"
#include "notation/notation.h"
#include "strong/strong.h"
#include "strongeval/strongeval.h"

namespace strong {
namespace {

// Openings, middlegames and endgames of every kind.
constexpr const char* benchPositions[] = {
    START_FEN,
    "rnbqkbhr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbq1rk1/ppp1bppp/4pn2/3p4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQ - 4 5",
    "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10",
    "r1b2rk1/pp1nqppp/2p1pn2/3p4/2PP4/2NBPN2/PPQ2PPP/R4RK1 w - - 2 10",
    "r4rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 12",
    "3r1rk1/pp3ppp/2n1bn2/q1pp4/8/P1PBPN2/2Q2PPP/R1B2RK1 w - - 0 13",
    "r3k2r/pbpnqppp/1p1ppn2/8/2PP4/P1Q1PN2/1P1NBPPP/R3K2R b KQkq - 0 10",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/5pk1/6p1/7p/7P/6P1/5PK1/8 w - - 0 1",
    "8/8/4k3/3n4/8/3NK3/8/8 w - - 0 1",
    "8/2k5/3p4/p2P1p2/P4P2/8/3K4/8 w - - 0 1",
    "r7/5pk1/6p1/8/8/6P1/5PK1/R7 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "2r3k1/5ppp/8/3N4/8/8/5PPP/2R3K1 b - - 0 1",
    "8/pp4k1/2p3p1/3pP3/3P2P1/2P4K/PP6/8 w - - 0 1",
};

// Filled at most once, by loadBookFile(); while it is empty bookMove() answers 0 without touching
// the position.
std::vector<BookEntry> book;
// Records that a load was tried, not that it succeeded.
bool bookLoaded = false;

// The shell hands a FEN over as separate words, so they are joined again with single blanks:
// "8/8/... w - - 0 1" arrives as six arguments. No words at all mean the start position.
std::string joinWords(int argc, char** argv) {
    std::string fen;
    for (int i = 0; i < argc; ++i) {
        if (i) fen += ' ';
        fen += argv[i];
    }
    return argc > 0 ? fen : std::string(START_FEN);
}

// Prepares the board for the one-shot tools. A FEN that the strict parser refuses is reported on
// stderr with the name of its wrong field, and the callers then exit with 2.
bool setUp(int argc, char** argv) {
    fillCastleMask();
    fillSquareDistance();
    const std::string fen = joinWords(argc, argv);
    const FenField wrong = setUpStrictFen(fen.c_str());
    if (wrong == FenField::None) return true;
    std::fprintf(stderr, "refused FEN, wrong %s: %s\n", fenFieldName(wrong), fen.c_str());
    return false;
}

// Accepts only text that is a decimal number to its last character: "12x" fails because end stops
// at the x, "" because end never moves. A number too big for long is clamped by strtol and then
// fails the range test. `value` is overwritten even when the result is false.
bool readNumber(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == 0 && value >= low && value <= high;
}

void usage(std::FILE* out) {
    std::fputs("usage: vorn --strong                    the strong engine (UCI or XBoard on stdin/stdout)\n"
               "       vorn --strong bench [DEPTH [THREADS]] [--nnue|--hce]  fixed-depth searches, node total and speed\n"
               "       vorn --strong perft DEPTH [FEN]  count leaf paths of legal moves\n"
               "       vorn --strong eval [FEN]         the strong engine's static evaluation\n"
               "       vorn --strong eval --nnue|--net FILE [FEN]  the network's (built in, or FILE)\n"
               "       vorn --strong datagen ...        training positions from self-play\n"
               "       vorn --strong --help | -h        this text\n"
               "       vorn --strong --version          name and version\n",
               out);
}

// Waits for the word that picks a protocol. The board and the table are ready before the first
// line is read, so either dialogue starts from the start position.
int engine() {
    // With full buffering, output leaves only when flushed or when 64 KiB are full, hence the
    // fflush after each reply.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    io::prepareInput();
    fillCastleMask();
    fillSquareDistance();
    // When the default size cannot be had, the smallest table is tried instead.
    if (!ttResize(options.hashMb)) ttResize(1);
    parseFen(START_FEN, false);
    char line[4096];
    for (;;) {
        const long n = io::readLine(line, sizeof line);
        if (n < 0) return 0;
        // A full buffer without a newline means the line was longer; its tail must go, or the next
        // read would take it for a new command.
        if (n == static_cast<long>(sizeof line) - 1 && line[n - 1] != '\n') io::dropRestOfLine();
        char word[32] = {0};
        std::sscanf(line, "%31s", word);
        if (word[0] == 0) continue;
        // Neither loop returns, so nothing after these calls runs once a protocol is chosen.
        if (std::strcmp(word, "uci") == 0) uciLoop();
        if (std::strcmp(word, "xboard") == 0) xboardLoop();
        if (std::strcmp(word, "quit") == 0) return 0;
        std::printf("unknown command: %s (uci or xboard chooses the protocol)\n", word);
        std::fflush(stdout);
    }
}

}  // namespace

void loadBookFile() {
    if (bookLoaded) return;
    bookLoaded = true;
    uint64_t bytes = 0;
    // Records gather in a local vector and are swapped in only on success, so a read that fails
    // halfway leaves the book empty.
    std::vector<BookEntry> read;
    if (forEachBookRecord("binbook.bin", [&](const BookEntry& e) { read.push_back(e); }, bytes, BOOK_MAX_BYTES))
        book.swap(read);
}

Move bookMove() {
    if (book.empty()) return 0;
    settleGamePly();
    int index = -1;
    // The pick comes back as an index into the move stack, so the move is fetched from there at
    // once.
    if (pickBookRecord(book, false, index) < 0 || index < 0) return 0;
    return pos.moveStack[index].move;
}

// The table size is fixed here whatever options.hashMb says, and newGame() before each position
// keeps one search from feeding the next, so the node total does not depend on what ran earlier.
int bench(int depth) {
    fillCastleMask();
    fillSquareDistance();
    if (!ttResize(DEFAULT_HASH_MB)) return 1;
    uint64_t total = 0;
    const double start = io::now();
    for (const char* fen : benchPositions) {
        if (!parseFen(fen, false)) continue;
        newGame();
        Limits limits;
        limits.depth = depth;
        // The clock and budget are set here by the caller; a default budget is untimed (-1), which
        // leaves the depth as the limit.
        state.start = io::now();
        state.budget = TimeBudget{};
        state.pondering = false;
        think(limits, Reporter{});
        total += static_cast<uint64_t>(searchedNodes());
    }
    const double ms = io::now() - start;
    std::printf("Nodes searched: %llu\n", static_cast<unsigned long long>(total));
    // 500000 nodes in 250 ms print 2000000; a run of no measurable time prints 0 instead of
    // dividing by zero.
    std::printf("Nodes/second: %llu\n", static_cast<unsigned long long>(ms > 0 ? total * 1000.0 / ms : 0));
    std::fflush(stdout);
    return 0;
}

// argv[0] is the first word after --strong, not the program's name. The result is the exit status:
// 0 done, 1 failed, 2 wrong usage.
int run(int argc, char** argv) {
    if (argc == 0) return engine();
    const char* tool = argv[0];
    long value = 0;
    if (argc == 1 && (std::strcmp(tool, "--help") == 0 || std::strcmp(tool, "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc == 1 && std::strcmp(tool, "--version") == 0) {
        std::printf("vorn strong %s\n", VORN_VERSION);
        return 0;
    }
    if (std::strcmp(tool, "bench") == 0) {
        // --nnue or --hce last: the network or the hand-made terms evaluate.
        if (argc >= 2 && (std::strcmp(argv[argc - 1], "--nnue") == 0 || std::strcmp(argv[argc - 1], "--hce") == 0))
            options.nnue = std::strcmp(argv[--argc], "--nnue") == 0;
        long threads = 1;
        // The evaluator flag no longer counts in argc, so at most "bench DEPTH THREADS" may
        // remain. Without a DEPTH, value stays 0 and the depth 10 below is used.
        if (argc > 3 || (argc >= 2 && !readNumber(argv[1], 1, MAX_DEPTH, value)) ||
            (argc == 3 && !readNumber(argv[2], 1, maxThreads(), threads))) {
            std::fprintf(stderr,
                         "usage: vorn --strong bench [DEPTH [THREADS]] [--nnue | --hce]   (DEPTH 1..%d, THREADS 1..%d)\n",
                         MAX_DEPTH, maxThreads());
            return 2;
        }
        if (!setThreads(static_cast<int>(threads))) return 2;
        // Goes to stderr, so that stdout carries just the two result lines.
        std::fprintf(stderr, "%s evaluation%s%s\n", options.nnue ? "network" : "hand-made",
                     options.nnue ? ", vector code " : "", options.nnue ? nnue::kernelName() : "");
        const int status = bench(argc >= 2 ? static_cast<int>(value) : 10);
        endSearchThreads();
        return status;
    }
    if (std::strcmp(tool, "perft") == 0) {
        if (argc < 2 || !readNumber(argv[1], 1, 20, value)) {
            std::fputs("usage: vorn --strong perft DEPTH [FEN words...]   (DEPTH 1..20)\n", stderr);
            return 2;
        }
        if (!setUp(argc - 2, argv + 2)) return 2;
        std::printf("Nodes searched: %llu\n", static_cast<unsigned long long>(perft(static_cast<int>(value))));
        return 0;
    }
    // Must be tested before the plain eval below, which would take the flag for the first word of
    // a FEN.
    if (std::strcmp(tool, "eval") == 0 && argc >= 2 &&
        (std::strcmp(argv[1], "--nnue") == 0 || std::strcmp(argv[1], "--net") == 0)) {
        const bool file = std::strcmp(argv[1], "--net") == 0;
        if (file && argc < 3) {
            std::fputs("usage: vorn --strong eval --net FILE [FEN words...]\n", stderr);
            return 2;
        }
        std::string error;
        if (file && !nnue::loadFile(argv[2], error)) {
            std::fprintf(stderr, "vorn: network %s refused: %s\n", argv[2], error.c_str());
            return 1;
        }
        // Words before the FEN: "eval --net FILE" is three, "eval --nnue" two.
        const int skip = file ? 3 : 2;
        if (!setUp(argc - skip, argv + skip)) return 2;
        nnue::Accumulator acc;
        nnue::refresh(acc);
        std::printf("nnue %d\n", nnue::evaluate(acc));
        return 0;
    }
    if (std::strcmp(tool, "eval") == 0) {
        if (!setUp(argc - 1, argv + 1)) return 2;
        std::printf("eval %d\n", strongeval::evaluate());
        return 0;
    }
    // Reached by an unknown tool, and also by --help or --version with further words, since those
    // match only alone.
    usage(stderr);
    return 2;
}

}  // namespace strong
