// The static evaluation: a tapered score (opening and endgame parts blended by the
// pieces left) of material, piece-square tables, mobility, piece rules, pawn structure,
// passed pawns, king shelter and pawn storm, for the side to move.
#pragma once

// Piece counts of the last evaluate() call, by side code (0 Black, 1 White).
struct EvalCounts {
    int pawns[2];
    int nightriders[2];
    int bishops[2];
    int rooks[2];
    int queens[2];
    int pieces[2];  // all men other than pawns and kings
};
extern EvalCounts evalCounts;

int evaluate();

// 0 when the pieces other than pawns and kings are a dead draw; reads the counts of the
// last evaluate() call.
int materialCanWin();

// `vorn eval [FEN words...]`: sets up the FEN made of the words joined by blanks (the
// start position when there are none) and prints "eval <score>" for the side to move
// with the default weights. Returns 0, or 2 when the FEN is refused.
int runEvalCommand(int argc, char** argv);

// `vorn evalbench`: times evaluate over a fixed list of positions and prints
// "Evaluations: N" and "Evaluations/second: R". Returns 0.
int runEvalBench();
