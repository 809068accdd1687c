// Text in and out of the position: FEN set-up, coordinate move text, and the result
// lines that announce the end of a game.
#pragma once

#include "board/board.h"

inline constexpr const char* START_FEN = "rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Replaces the whole game state with the position of `fen`. A text with a wrong number
// of kings or pawns, or more men than the piece list holds, is refused with a message;
// the position is then left exactly as it was and the result is false.
bool parseFen(const char* fen);

// Coordinate text of a move (e2e4, b7b8h); the empty text for the move 0. The text lives
// in one static buffer that the next call overwrites.
const char* moveToText(Move m);

// Matches typed text against the generated moves and plays the match. Returns the
// move's moveStack index, or -1 (nothing played). `promoted` tells whether a promotion
// letter was consumed.
int parseMove(const char* text, int& promoted);

// The XBoard entry for a typed move: plays it or reports why not.
void userMove(const char* text);

// Game moves are generated at ply 0, so that a long game never piles its move lists up
// on the move stack; this puts the ply back after a game move is made or taken back.
inline void settleGamePly() { pos.ply = 0; }

// 1 when the side to move has no legal move (after writing the mate or stalemate line);
// writes the fifty-move and repetition lines on the way. Leaves the position unchanged.
int checkGameEnd();

// 1 when neither side has material to mate with.
int insufficientMaterial();
