// SPDX-License-Identifier: GPL-3.0-or-later
// Text in and out of the position: FEN set-up, coordinate move text, and the result
// lines that announce the end of a game.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"

inline constexpr const char* START_FEN = "rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Replaces the whole game state with the position of `fen`. A text with a wrong number
// of kings or pawns, more men than the piece list holds, or the side not to move in
// check is refused with a message (none when `report` is false); the position is then
// left exactly as it was and the result is false.
bool parseFen(const char* fen, bool report = true);
// The same set-up, but it takes a position whose side not to move stands in check: for
// studying static terms on positions that no game reaches, never for interface input.
bool parseFenIgnoringCheck(const char* fen);
// FEN text of the current position, with `fullMove` as its move number; the nightrider
// is written H (h for Black), as XBoard writes it. parseFen reads it back as it was.
std::string writeFen(int fullMove = 1);

// The fields of a FEN text, for a reading that names the one that is wrong.
enum class FenField { None, Board, Side, Castling, EnPassant, Clocks };
// "board", "side to move", "castling rights", "en passant square", "clocks".
const char* fenFieldName(FenField field);
// Sets up `fen` as parseFen does (silently), but only a text that is a FEN in every
// field: eight ranks of eight squares, no pawn on the first or last rank; the side w or
// b; then, each optional, the castling rights (- or some of KQkq, the king and the rook
// at home), the en passant square (- or the square a pawn has just passed over) and the
// two clocks as numbers, with nothing after them. Returns FenField::None when it was set
// up, else the first wrong field, the position left as it was.
FenField setUpStrictFen(const char* fen);

// Coordinate text of a move (e2e4, b7b8h); the empty text for the move 0. The text lives
// in one static buffer that the next call overwrites.
const char* moveToText(Move m);

// The moveStack index of the generated move that well-formed coordinate text names (the
// squares, and for a promotion its letter), or -1. Generates at the current ply, plays
// nothing and writes nothing. `promoted` tells whether a promotion letter was matched.
int findCoordinateMove(const char* text, int& promoted);

// Matches typed text against the generated moves and plays the match. Returns the
// move's moveStack index, or -1 (nothing played). `promoted` tells whether a promotion
// letter was consumed.
int parseMove(const char* text, int& promoted);

// The XBoard entry for a typed move: plays it or reports why not. True when it was played.
bool userMove(const char* text);

// Whether `text` has the form the engine reads moves in: e2e4, or e7e8q with one of the
// promotion letters q, r, b and h.
bool isCoordinateMove(std::string_view text);

// Plays a game move from a game file: SAN (the nightrider written N or H, castling with O
// or 0, disambiguation, "x", promotion with or without "=", check and comment marks) or
// coordinate text. Only a move that is legal here and the only one the text can mean is
// played; nothing is written.
enum class MoveTextResult { Played, NotUnderstood, Illegal, Ambiguous, RecordFull };
MoveTextResult playGameMove(std::string_view text, Move& played);
// Why a game move was not played, for a tool's warning ("illegal move"); "" for Played.
const char* moveTextError(MoveTextResult r);

// The legal moves of the side to move, in the generator's order (generated at the
// current ply; the position is left as it was).
std::vector<Move> legalMoves();
// SAN of the legal move `m`, one of `legalHere` (the legal moves here): the nightrider's
// letter is H, a piece move names the file, rank or both of its square when another man
// of its kind can reach the same square, and + or # follows a check or a mate.
std::string sanOf(Move m, const std::vector<Move>& legalHere);
std::string sanOf(Move m);

// Game moves are generated at ply 0, so that a long game never piles its move lists up
// on the move stack; this puts the ply back after a game move is made or taken back.
inline void settleGamePly() { pos.ply = 0; }

// What ends (or may end) the game in the current position: more than 100 plies without
// a capture or pawn move, the position standing for the third time in the game record,
// no legal move for the side to move (in check or not). Leaves the position unchanged.
struct GameEndState {
    bool fiftyMoves = false;
    bool repetition = false;
    bool noLegalMove = false;
    bool inCheck = false;  // only asked when there is no legal move
};
GameEndState gameEndState();

// 1 when the side to move has no legal move (after writing the mate or stalemate line);
// writes the fifty-move and repetition lines on the way. Leaves the position unchanged.
int checkGameEnd();

// 1 when neither side has material to mate with.
int insufficientMaterial();

// ---------------------------------------------------------------------------------
// Game files: PGN, or move lists of one game a line in the form of the UCI "position"
// command ("e2e4 e7e5 ..." with an optional "position startpos|fen FEN moves" before)
// ---------------------------------------------------------------------------------

enum class GameResult { Unknown, WhiteWins, BlackWins, Draw };

// The move number of a FEN text (its sixth field), 1 when it has none or one out of 1..9999.
int fullMoveNumberOf(std::string_view fen);

// What a game file holds, game by game: the tags, then the moves of the main line in
// order (variations, comments and annotations are dropped), then the end of the game.
// A move list's FEN reaches the sink as the tags FEN and SetUp "1".
class GameSink {
public:
    virtual ~GameSink() = default;
    virtual void beginGame(long line) = 0;  // the game's first line in the file
    virtual void tag(std::string_view name, std::string_view value) = 0;
    virtual void move(std::string_view text) = 0;
    // A PGN file that ends inside a game, before its result: a file cut short (at the
    // end of the text a word is whole, so only a comment, a tag or a result can be cut
    // in the middle). endGame follows.
    virtual void cutOff() {}
    // A tag that its line or the text ends before its "]" (on `line`): what follows on
    // that line is lost to the tag.
    virtual void unclosedTag(long line) { (void)line; }
    virtual void endGame(GameResult result) = 0;
};

// Reads a game file handed over in pieces of any size. The kind is told from the
// content: a file whose first line is a move list is read as move lists, anything else
// as PGN. Any bytes are accepted; what cannot be read is dropped, and no token, tag or
// line is held beyond a small fixed length.
class GameFileReader {
public:
    explicit GameFileReader(GameSink& sink);
    ~GameFileReader();
    GameFileReader(const GameFileReader&) = delete;
    GameFileReader& operator=(const GameFileReader&) = delete;

    void feed(const char* data, size_t size);
    // The end of the file: the last game ends.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
