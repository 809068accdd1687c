// The static evaluation: a tapered score (opening and endgame parts blended by the
// pieces left) of material, piece-square tables, mobility, piece rules, pawn structure,
// passed pawns, king shelter and pawn storm, for the side to move.
#pragma once

// The three weights the interface may set, in 1/128ths of each term. The option
// handlers write them; evaluate() reads them on every call.
struct EvalWeights {
    int KingSafety = 128;
    int PassedPawn = 176;
    int PawnStructure = 96;
};
extern EvalWeights evalWeights;

void setDefaultWeights();

int evaluate();
