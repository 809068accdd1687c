// SPDX-License-Identifier: GPL-3.0-or-later
// The two dialogues and what they share: the think step that turns a request for a
// move into a reported move.
#pragma once

#include <cstddef>

// The next command line for a dialogue, its line end included: its length, or -1 at the
// end of input. Of a line longer than `capacity` - 1 bytes the first part is kept and
// the rest is dropped with a message, so that it never runs as a command of its own.
long readCommandLine(char* line, size_t capacity);

// What the search's poll hook runs: a line waiting on standard input stops the search
// ("stop", or any line the UCI loop is to run; every line in XBoard mode), turns a
// ponder search into a timed one ("ponderhit"), or ends the program ("quit", or the
// end of input). Returns 1 when it acted on the search.
int pollInput();

// Budget, search, play the move on the game board and report it.
void think();

[[noreturn]] void uciEntry();
[[noreturn]] void uciLoop();
void uciPosition(const char* line);
void uciSetOption(const char* line);
void uciGo(const char* line);

[[noreturn]] void xboardLoop();
void printBoard();
// Vorn.ini, read as XBoard play starts: the classic table sized again as it says.
void readSettingsAndSizeTable();
