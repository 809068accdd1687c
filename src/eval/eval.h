// SPDX-License-Identifier: GPL-3.0-or-later
// The static evaluation: a tapered score (opening and endgame parts blended by the
// pieces left) of material, piece-square tables, mobility, piece rules, pawn structure,
// passed pawns, king shelter and pawn storm, for the side to move.
#pragma once

// The three weights the interface may set, in 1/128ths of each term. The option
// handlers write them; evaluate() reads them on every call and forgets every cached
// result once they differ from the last call's.
struct EvalWeights {
    int KingSafety = 128;
    int PassedPawn = 176;
    int PawnStructure = 96;
};
extern EvalWeights evalWeights;

void setDefaultWeights();

// The search reads scores above 9000 as mates and keeps them in 16 bits: an evaluation
// never goes beyond this, however much material an odd position holds.
constexpr int MAX_EVAL = 8999;

// The score for the side to move, from the cache when this position was evaluated
// before with the same weights.
int evaluate();
// The same score computed from the board alone, touching no cache: the measure of the
// evaluation's own cost, and what the cached one is checked against.
int evaluateUncached();
// Empties the cache of results.
void clearEvalCache();
