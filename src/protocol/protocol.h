// The two dialogues and what they share: the think step that turns a request for a
// move into a reported move.
#pragma once

// Budget, search, play the move on the game board and report it.
void think();

[[noreturn]] void uciEntry();
[[noreturn]] void uciLoop();
void uciPosition(const char* line);
void uciSetOption(const char* line);
void uciGo(const char* line);

[[noreturn]] void xboardLoop();
void printBoard();
