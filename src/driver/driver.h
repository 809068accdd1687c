// The engine driver: settings, the log, the one reader of standard input, the clock,
// and the polling that lets a running search see commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "book/book.h"

// ---------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------

struct EngineSettings {
    int Hash = 0;             // transposition table size in megabytes, set at start-up
    int xboardMode = 0;       // 1: the poll leaves every line for the XBoard loop
};
extern EngineSettings settings;

// Reads "Vorn.ini" from the working directory: its first four characters give the hash
// size in megabytes (raised to 4 when smaller), and the table is sized again.
void readSettingsFile();

// ---------------------------------------------------------------------------------
// Log ("log.txt", appended; every write is skipped when it could not be opened)
// ---------------------------------------------------------------------------------

void openLog();
void closeLog();
void logText(const char* text);
void logFormat(const char* format, int value);

// ---------------------------------------------------------------------------------
// Standard input
// ---------------------------------------------------------------------------------

// The program's only reader of descriptor 0. The protocol loops take lines and words
// from it, and the search-time poll asks it whether input waits; no other layer reads
// the descriptor, so nothing is ever read ahead and hidden from another reader.
namespace input {

// Next whitespace-delimited word into `word` (at most `capacity` - 1 bytes kept; the
// rest of a longer word is consumed). False at end of input.
bool readWord(char* word, size_t capacity);

// Next line, its line end included, into `line`; a line longer than `capacity` - 1
// arrives in pieces. Returns the length, or -1 at end of input.
long readLine(char* line, size_t capacity);

// Bytes waiting: those the reader holds plus those the descriptor has ready. A closed
// or failed descriptor counts as waiting, so that the next read sees its end.
long available();

// The next complete line if one can be had without blocking, left in place for the
// next reader (the line end is kept). Returns its length, 0 when no complete line
// waits, -1 at end of input.
long peekLineIfReady(char* line, size_t capacity);

// Drops the held line that a peek has just shown, however long it is.
void discardLine();

// Reads on to the next line end (or the end of input) and drops all of it.
void dropRestOfLine();

// Forgets the bytes held and an end of input seen, for a harness that puts new input on
// descriptor 0 and runs the program again.
void restart();

}  // namespace input

// ---------------------------------------------------------------------------------
// Clock and program end
// ---------------------------------------------------------------------------------

// Milliseconds on a fixed process clock.
double nowMs();

// Ends the program as "quit" does: the table released, status 0.
[[noreturn]] void quitProgram();
// A harness that runs whole dialogues inside its own process sets this to leave there
// instead of ending the process (it must not return); null in the engine itself.
extern void (*programEndHook)();

// ---------------------------------------------------------------------------------
// Polling during a search
// ---------------------------------------------------------------------------------

extern int pollingEnabled;  // 0 for benchmark runs, which must not read standard input

int inputAvailable();
int pollInput();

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

// `vorn book ...`: the words after "book"; returns the exit status.
int runBookCommand(int argc, char** argv);
