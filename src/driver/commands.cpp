// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: the tools for testing and measuring the engine (perft, eval,
// evalbench and bench), the usage text and the version, and the dispatch that also
// reaches `vorn book` (bookcmd.cpp). Each tool parses its own arguments; the subsystems
// only compute.
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>

#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "notation/notation.h"
#include "search/search.h"

namespace {
// The shell splits an unquoted FEN at its blanks; this puts the words back together with one blank
// between them. A quoted FEN is a single word and comes out unchanged, and no words give an empty
// string.
std::string joinWords(int argc, char** argv) {
    std::string fen;
    for (int i = 0; i < argc; ++i) {
        if (i) fen += ' ';
        fen += argv[i];
    }
    return fen;
}

// Positions of every kind: openings, middlegames with castling rights and open files,
// endgames with passed pawns, pawnless endings and a draw by the material table.
constexpr const char* benchFens[] = {
    START_FEN,
    "rnbqkbhr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r2q1rk1/pp2bppp/2n1pn2/2pp4/3P1B2/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9",
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7",
    "2kr3r/ppp2ppp/2n1bn2/2bqp3/8/2NPBN2/PPPQBPPP/R4RK1 b - - 3 11",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
    "8/3k4/8/2P5/8/8/4K3/8 w - - 0 1",
    "8/8/4k3/8/2p5/8/1P3K2/8 b - - 0 1",
    "4k3/8/8/8/8/8/8/4KR2 w - - 0 1",
    "4k3/8/8/8/8/8/8/2NNK3 w - - 0 1",
    "2b1k3/8/8/8/8/8/8/2BBK3 w - - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 0 12",
    "3r2k1/pp3ppp/8/3R4/8/8/PP3PPP/6K1 b - - 0 1",
    "8/pp4k1/2p3p1/3pP3/3P2P1/2P4K/PP6/8 w - - 0 1",
};
// Taken from the table itself, so positions can be added or removed without a second edit.
constexpr int NUM_BENCH = sizeof benchFens / sizeof benchFens[0];
// Repeats each position often enough to time the whole loop instead of single calls; 20 positions
// make at most 4000000 evaluations.
constexpr long CALLS_PER_POSITION = 200000;

}  // namespace

// The caller picks the stream: standard output when help was asked for, standard error after a
// wrong argument, so that piped output stays free of it.
void printUsage(std::FILE* out) {
    std::fputs("usage: vorn                      start the classic engine (UCI or XBoard on stdin/stdout)\n"
               "       vorn --strong             start the strong engine (UCI or XBoard on stdin/stdout)\n"
               "       vorn --strong bench|perft|eval ...   the same tools for the strong engine\n"
               "       vorn --strong datagen ...   training positions from the strong engine's games\n"
               "       vorn perft DEPTH [FEN]    count leaf paths of legal moves\n"
               "       vorn eval [FEN]           static evaluation for the side to move\n"
               "       vorn evalbench            evaluations per second\n"
               "       vorn bench [DEPTH]        fixed-depth searches, node total and speed\n"
               "       vorn book build|show ...  make an opening book from games, or show one\n"
               "       vorn analyse GAMES ...    annotate games with the strong engine (--help for more)\n"
               "       vorn --help | -h          this text\n"
               "       vorn --version            name and version\n"
               "The strong engine plays to win: choose it for games, analysis and matches. The classic\n"
               "engine keeps its historic play, options and replies byte for byte: choose it to\n"
               "reproduce its games or where an interface depends on its dialogue.\n",
               out);
}

void printVersion() { std::printf("vorn %s\n", VORN_VERSION); }

// Fills the board's tables, then sets the position from the words, or the start position when
// there are none. On false the refusal is already printed, and the callers just return 2.
bool setUpFromWords(int argc, char** argv) {
    fillCastleMask();
    fillSquareDistance();
    const std::string fen = argc > 0 ? joinWords(argc, argv) : std::string(START_FEN);
    if (parseFen(fen.c_str())) return true;
    std::fputs("\n", stdout);  // the set-up's message has no line end of its own
    std::fprintf(stderr, "\nrefused FEN: %s\n", fen.c_str());
    return false;
}

// Prints the count below each legal root move and then their sum, so that two engines' results can
// be compared move by move.
int runPerftCommand(int argc, char** argv) {
    char* end = nullptr;
    const long depth = argc > 0 ? std::strtol(argv[0], &end, 10) : 0;
    // argc is tested first because end is still null when there is no argument. end == argv[0]
    // catches text without digits, the empty word included, and *end catches trailing characters
    // such as "5x".
    if (argc < 1 || end == argv[0] || *end != 0 || depth < 1 || depth > 20) {
        std::fputs("usage: vorn perft DEPTH [FEN words...]   (DEPTH 1..20)\n", stderr);
        return 2;
    }
    if (!setUpFromWords(argc - 1, argv + 1)) return 2;

    // The root list stays in place below the lists that the deeper plies generate.
    generateMoves();
    uint64_t total = 0;
    // The root moves are the stack entries from firstMove[0] up to, but not including,
    // firstMove[1].
    for (int i = pos.firstMove[0]; i < pos.firstMove[1]; ++i) {
        const Move m = pos.moveStack[i].move;
        // A true result means that the move is not legal. It has been made on the board all the
        // same, so it must be taken back before the next one is tried, and it is neither counted
        // nor printed.
        if (makeMove(m)) {
            takeBack();
            continue;
        }
        // The root move uses up one ply: depth 3 asks perft for 2 more. At depth 1 the legal move
        // is itself the leaf and counts 1.
        const uint64_t c = depth > 1 ? perft(static_cast<int>(depth) - 1) : 1;
        takeBack();
        total += c;
        std::printf("%s: %llu\n", moveToText(m), static_cast<unsigned long long>(c));
    }
    std::printf("\nNodes searched: %llu\n", static_cast<unsigned long long>(total));
    return 0;
}

int runEvalCommand(int argc, char** argv) {
    if (!setUpFromWords(argc, argv)) return 2;
    // The weights must be set before evaluate is called; the set-up of the position does not do
    // it.
    setDefaultWeights();
    std::printf("eval %d\n", evaluate());
    std::fflush(stdout);
    return 0;
}

// Measures the speed of evaluateUncached, so that repeated calls on one position are computed anew
// and not answered from a cache.
int runEvalBench() {
    fillCastleMask();
    fillSquareDistance();
    setDefaultWeights();
    long total = 0;
    // Being volatile, it forces each result to be stored; otherwise the optimiser could drop calls
    // whose value nobody reads.
    volatile int sink = 0;
    double seconds = 0;
    for (int k = 0; k < NUM_BENCH; ++k) {
        // A position that is refused adds neither calls nor time, so the rate stays right.
        if (!parseFen(benchFens[k])) continue;
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < CALLS_PER_POSITION; ++i) sink = evaluateUncached();
        const auto stop = std::chrono::steady_clock::now();
        // Only the evaluation loop lies between the two clock readings; setting up the position is
        // left out of the time.
        seconds += std::chrono::duration<double>(stop - start).count();
        total += CALLS_PER_POSITION;
    }
    // Guards the division when no time was measured. 4000000 calls in 2 seconds give 2000000 a
    // second.
    const double rate = seconds > 0 ? total / seconds : 0;
    std::printf("Evaluations: %ld\nEvaluations/second: %.0f\n", total, rate);
    (void)sink;
    std::fflush(stdout);
    return 0;
}

// Without an argument the default depth is used; otherwise the word must be a whole number from 1
// to DEEPEST_ITERATION, checked as a long before it is narrowed to int.
int runBenchCommand(int argc, char** argv) {
    int depth = 6;  // the depth of the signature
    if (argc > 0) {
        char* end = nullptr;
        const long d = std::strtol(argv[0], &end, 10);
        if (end == argv[0] || *end != 0 || d < 1 || d > DEEPEST_ITERATION) {
            std::fprintf(stderr, "usage: vorn bench [DEPTH]   (DEPTH 1..%d)\n", DEEPEST_ITERATION);
            return 2;
        }
        depth = static_cast<int>(d);
    }
    return runBench(depth);
}

// Needs at least one word, since argv[0] is read at once. Each tool gets the words after its name
// and its result becomes the status; a word that matches nothing gives 2.
int runCommand(int argc, char** argv) {
    const char* command = argv[0];
    if (argc == 1 && (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0)) {
        printUsage(stdout);
        return 0;
    }
    if (argc == 1 && std::strcmp(command, "--version") == 0) {
        printVersion();
        return 0;
    }
    if (std::strcmp(command, "perft") == 0) return runPerftCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "eval") == 0) return runEvalCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "evalbench") == 0) return runEvalBench();
    if (std::strcmp(command, "bench") == 0) return runBenchCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "book") == 0) return runBookCommand(argc - 1, argv + 1);
    if (std::strcmp(command, "analyse") == 0) return runAnalyseCommand(argc - 1, argv + 1);
    // --help, -h and --version take nothing after them.
    const bool alone = std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 ||
                       std::strcmp(command, "--version") == 0;
    // The three lone options returned above when nothing followed them, so if one is seen here
    // argv[1] exists and is the word at fault: "--version x" names x.
    std::fprintf(stderr, "vorn: unknown argument '%s'\n", alone ? argv[1] : command);
    printUsage(stderr);
    return 2;
}
