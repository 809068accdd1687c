// SPDX-License-Identifier: GPL-3.0-or-later
// What a running engine keeps for its dialogues, below the protocols: the settings, the
// log, the one reader of standard input and the program's end.
#pragma once

#include <cstddef>

// ---------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------

struct EngineSettings {
    int Hash = 0;             // transposition table size in megabytes, set at start-up
    int xboardMode = 0;       // 1: the poll leaves every line for the XBoard loop
};
extern EngineSettings settings;

// A larger settings file is refused; the few bytes that count are at its start.
constexpr long long SETTINGS_MAX_BYTES = 64LL << 10;

// Reads "Vorn.ini" from the working directory: its first four characters give the hash
// size in megabytes (raised to `minMb` when smaller) into settings.Hash, which is
// `defaultMb` otherwise. True when the file gave the size, so that the caller sizes its
// table again. One that is not a regular file or is larger than SETTINGS_MAX_BYTES is
// not read, and said so.
bool readSettingsFile(int defaultMb, int minMb);

// ---------------------------------------------------------------------------------
// Log ("log.txt", appended; every write is skipped when it could not be opened)
// ---------------------------------------------------------------------------------

void openLog();
void closeLog();
// One whole entry, written at once.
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
// Program end
// ---------------------------------------------------------------------------------

// Ends the program as "quit" does: releaseAtQuit called (when set), status 0.
[[noreturn]] void quitProgram();
// What the running engine hands back before the end (its table); set where it starts.
extern void (*releaseAtQuit)();
// A harness that runs whole dialogues inside its own process sets this to leave there
// instead of ending the process (it must not return); null in the engine itself.
extern void (*programEndHook)();
