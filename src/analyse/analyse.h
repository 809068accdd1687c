// SPDX-License-Identifier: GPL-3.0-or-later
// Game analysis for `vorn analyse`: the games of a game file read and checked move by
// move, every position searched by the strong engine, each move judged by the winning
// chances it gave away, and the results written as annotated PGN, as JSON or as an
// evaluation graph in SVG. Above the strong engine and notation, below the driver, which
// parses the command line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"

namespace analyse {

// What each search may take. With neither depth nor nodes it runs `seconds` a position.
struct Settings {
    double seconds = 1;
    int depth = -1;
    int64_t nodes = -1;
    int threads = 1;  // search threads, at most the machine's cores
    int lines = 1;    // engine lines shown where a move was worse, 1..5
    int fromPly = 1;  // the first ply judged (1: the game's first move)
    int hashMb = 64;
};

// A score from White's side: centipawns, or the moves to a mate (`whiteMates` tells who
// mates; 0 moves: the side to move is mated on the board).
struct Score {
    bool mate = false;
    bool whiteMates = false;
    int moves = 0;
    int cp = 0;
    int depth = 0;
};

// Winning chances from White's side, -1 (Black wins) .. 1 (White wins): a logistic curve
// of the centipawns, so that a pawn matters more in a level position than in a lost one.
double winChances(const Score& s);
// Centipawns with mates and large scores held at +-1000, for the average loss.
int cappedCp(const Score& s);
// "0.35", "-1.20", "#3", "#-2" (mate by White, by Black).
std::string scoreText(const Score& s);

enum class Nag { None, Inaccuracy, Mistake, Blunder };
// The mark for a move that lost `lost` of the mover's winning chances (on the -1..1 scale).
Nag judge(double lost);
const char* nagText(Nag n);  // "", "?!", "?", "??"

struct EngineLine {
    Score score;
    std::vector<std::string> san;
    std::vector<std::string> uci;
};

struct MoveReport {
    int ply = 0;  // 1 for the game's first move
    std::string san, uci;
    Score before, after;
    std::vector<EngineLine> lines;  // the engine's best lines before the move, best first
    bool engineChoice = false;      // the move is the engine's first line's
    double lost = 0;                // winning chances the mover gave away, >= 0
    int cpLost = 0;                 // centipawns the mover gave away (capped), >= 0
    Nag nag = Nag::None;
};

struct SideSummary {
    int inaccuracies = 0, mistakes = 0, blunders = 0;
    int judged = 0;
    double averageCpLoss = 0;
};

// A game as the file holds it.
struct GameText {
    long line = 0;  // its first line in the file
    int number = 0; // 1 for the file's first game
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::string> moves;
    std::string result = "*";
    std::string tag(const std::string& name) const;
};

struct GameReport {
    GameText game;
    std::string fen;  // the set-up position, empty for the start position
    int firstMoveNumber = 1;
    bool blackStarts = false;
    std::vector<std::string> san, uci;  // every move of the game
    std::vector<MoveReport> moves;      // the judged ones, in order
    SideSummary side[2];                // by side code: WHITE, BLACK
};

// Every game of a game file (PGN or move lists) in `data`.
std::vector<GameText> readGames(const std::string& data);

// Sets the game's start position up and plays its moves, their SAN and coordinates into
// `report`; false with the reason in `error` when the FEN is refused or a move cannot be
// played. Leaves the position at the game's end.
bool replay(const GameText& game, GameReport& report, std::string& error);

struct Progress {
    int game = 0, games = 0;  // 1-based
    int position = 0, positions = 0;
    double msLeft = -1;       // estimate for the whole run, -1 while unknown
};

// Prepares the strong engine (tables, hash); once before the first analyse().
void prepare(const Settings& settings);
// Searches every position from the ply before `fromPly` to the end of `report`'s game
// (already replayed) and fills in `report.moves` and the summaries. `searched` is called
// after each search with the positions done in this game.
void analyse(const Settings& settings, GameReport& report, const std::function<void(int done, int total)>& searched);
// The positions analyse() searches for the game.
int positionsToSearch(const Settings& settings, const GameReport& report);

// The annotated game as PGN: the tags, then every move with its evaluation
// `{[%eval 0.35,18]}`, marks, the engine's lines where the move was worse, and at the end
// one summary comment per side.
std::string pgnText(const GameReport& report, const std::string& annotator);
// The same results, every game, as one JSON document; `skipped` names the games left out.
std::string jsonText(const std::vector<GameReport>& reports, const std::vector<std::string>& skipped);
// One evaluation graph per game, stacked, in one SVG picture: a point for every judged
// move, marked moves in their colour.
std::string svgGraph(const std::vector<GameReport>& reports);

}  // namespace analyse
