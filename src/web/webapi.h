// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the game for a web page, answered by the engine's own move generator,
// notation and book reader: legal moves and their SAN, the position after a move list
// and how the game stands, the first game of a PGN text, and a check of a book file.
// Every answer is JSON text that lives until the next call. Each call sets the one
// global position up afresh, so no call leaves anything that another one sees; none
// reads standard input.
#pragma once

extern "C" {

// `fen` "" is the start position; `moves` are coordinate moves from it, blank-separated.
// {"ok":true,"startFen","fen","turn","check","legal":[{"uci","san"}],"san":[...],"result"}
// or {"ok":false,"error","ply"} (ply -1 for a refused FEN, else the refused move's index);
// a refused FEN also names its wrong field, "field": "board", "side to move", "castling
// rights", "en passant square" or "clocks".
const char* vorn_rules(const char* fen, const char* moves);

// The first game of a PGN text (or of a file of move lists):
// {"ok":true,"fen":"" or the set-up position,"moves":[coordinate moves],"tags":{...}}
// or {"ok":false,"error"}.
const char* vorn_pgn(const char* pgn);

// A book file in the module's file system: {"ok":true,"records":N} or {"ok":false,"error"}.
const char* vorn_book_check(const char* path);

// SAN of the moves from `fen` as far as they are legal: {"ok":true,"san":[...]}, or
// {"ok":false,"error"} for a refused FEN.
const char* vorn_san(const char* fen, const char* moves);

}
