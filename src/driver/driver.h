// The engine driver: settings, the log, the one reader of standard input, the clock,
// and the polling that lets a running search see commands.
#pragma once

#include <cstddef>

// ---------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------

struct EngineSettings {
    int Hash = 16;            // transposition table size in megabytes
    int OwnBook = 0;          // 1: the search may take a book move
    int KingSafety = 128;     // evaluation weights, in 1/128ths
    int PassedPawn = 176;
    int PawnStructure = 96;
    int uciMode = 0;
    int xboardMode = 0;
};
extern EngineSettings settings;

void setDefaultWeights();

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

// Takes the next complete line if one can be had without blocking (the line end is
// kept). Returns its length, 0 when no complete line waits, -1 at end of input.
long takeLineIfReady(char* line, size_t capacity);

// The next complete line, left in place for the next reader. Same results as above.
long peekLineIfReady(char* line, size_t capacity);

// Drops the held line that a peek has just shown, however long it is.
void discardLine();

}  // namespace input

// ---------------------------------------------------------------------------------
// Clock and program end
// ---------------------------------------------------------------------------------

// Milliseconds on a fixed process clock.
double nowMs();

// Ends the program as "quit" does: the table released, status 0.
[[noreturn]] void quitProgram();

// ---------------------------------------------------------------------------------
// Polling during a search
// ---------------------------------------------------------------------------------

extern int pollingEnabled;  // 0 for benchmark runs, which must not read standard input

int inputAvailable();
int pollInput();

// ---------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------

// For the command-line tools: the start-up tables, then the position of the FEN made
// of `argc` words (the start position when there are none). False when it is refused.
bool setUpFromWords(int argc, char** argv);

void printBanner();
// Start-up and the protocol selection loop; returns the exit status.
int runEngine();
