// The engine driver, the top of the program: start-up, the command line and its tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "book/book.h"

// ---------------------------------------------------------------------------------
// Start-up and the command-line tools
// ---------------------------------------------------------------------------------

// For the command-line tools: the start-up tables, then the position of the FEN made
// of `argc` words (the start position when there are none). False when it is refused.
bool setUpFromWords(int argc, char** argv);

void printBanner();

// The command line's usage text, to `out`: standard output for --help, standard error
// after an argument that is not understood.
void printUsage(std::FILE* out);
// One line, "vorn" and the version of the build.
void printVersion();
// Start-up and the protocol selection loop; returns the exit status.
int runEngine();

// The tool named by argv[0], with its arguments after it, or --help, -h or --version
// alone; returns the exit status (2 with the usage text on standard error for an
// unknown tool or bad arguments).
int runCommand(int argc, char** argv);
// `vorn perft DEPTH [FEN words...]`: leaf paths divided by root move.
int runPerftCommand(int argc, char** argv);
// `vorn eval [FEN words...]`: "eval <score>" for the side to move, default weights.
int runEvalCommand(int argc, char** argv);
// `vorn evalbench`: "Evaluations: N" and "Evaluations/second: R" over fixed positions.
int runEvalBench();
// `vorn bench [DEPTH]`: fixed-depth searches, the node total and the speed.
int runBenchCommand(int argc, char** argv);

// ---------------------------------------------------------------------------------
// The book tool: `vorn book build` and `vorn book show`
// ---------------------------------------------------------------------------------

struct BookBuildOptions {
    int plies = 16;         // the first plies of each game that go into the book
    uint32_t minCount = 1;  // plays that a (position, move) pair needs to enter
    bool byResult = false;  // frequency 2 x wins + draws of the mover instead of plays
};

// Reads game files into a tally of (position, move) pairs. Every move is played on the
// one global position, so each position is keyed exactly as the engine keys it. A move
// that cannot be played ends its game's part with one warning on `warnings` (none when
// it is null) that names the input, the game, the ply and the move.
class BookBuilder {
public:
    explicit BookBuilder(const BookBuildOptions& options, FILE* warnings = stderr);
    ~BookBuilder();
    BookBuilder(const BookBuilder&) = delete;
    BookBuilder& operator=(const BookBuilder&) = delete;

    // One input, handed over in pieces of any size; `name` names it in warnings (a feed
    // without a beginInput is an input named "input").
    void beginInput(const char* name);
    void feed(const char* data, size_t size);
    void endInput();

    uint64_t games() const;
    uint64_t gamesWithWarnings() const;
    const BookTally& tally() const;
    std::vector<BookEntry> records() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The records that `vorn book build` writes for one input held in memory.
std::vector<BookEntry> buildBookFromBuffer(const char* data, size_t size, const BookBuildOptions& options,
                                           FILE* warnings = nullptr);

// `vorn book ...`: the words after "book"; returns the exit status.
int runBookCommand(int argc, char** argv);
