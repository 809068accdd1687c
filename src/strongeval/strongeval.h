// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's static evaluation: a parameter set of its own, so that tuning it
// never moves the classic engine's scores. Every weight is one opening/endgame pair in
// a single table; the score is linear in those pairs (a tapered sum of term counts
// times weights), which is what lets the tuner fit them all at once. The tuner's core
// lives here too, so that the tests reach it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Position;

namespace strongeval {

// The search reads scores above 9000 as mates: an evaluation never goes beyond this.
constexpr int MAX_EVAL = 8999;

struct Pair {
    int op;  // opening
    int eg;  // endgame
    bool operator==(const Pair&) const = default;
};

// Where each group of weights starts in the table. Square tables have 32 entries, the
// board folded onto files a-d (every table is the same on both wings), rank 1 first
// from the owner's side: entry 4 * rank + min(file, 7 - file).
enum Param : int {
    MATERIAL = 0,                        // pawn, nightrider, bishop, rook, queen
    PSQT = MATERIAL + 5,                 // 6 tables: pawn, nightrider, bishop, rook, queen, king
    OUTPOST = PSQT + 6 * 32,             // a nightrider no pawn can chase, by square
    OUTPOST_EXPOSED = OUTPOST + 32,      // the same when an enemy bishop can trade it
    RIDER_LEAPS = OUTPOST_EXPOSED + 1,   // empty squares one leap from a nightrider
    RIDER_REACH = RIDER_LEAPS + 1,       // empty squares further along its lines
    RIDER_HITS = RIDER_REACH + 1,        // enemy rooks, queens and king first met on its lines
    RIDER_PAIR = RIDER_HITS + 1,         // both nightriders
    BISHOP_MOBILITY = RIDER_PAIR + 1,
    ROOK_MOBILITY = BISHOP_MOBILITY + 1,
    QUEEN_MOBILITY = ROOK_MOBILITY + 1,
    ROOK_TRAPPED = QUEEN_MOBILITY + 1,   // shut in on the wing by its own uncastled king
    ROOK_SEMI_OPEN = ROOK_TRAPPED + 1,   // no own pawn on its file
    ROOK_OPEN = ROOK_SEMI_OPEN + 1,      // no pawn at all, on top of the above
    ROOK_NEAR_KING = ROOK_OPEN + 1,      // such a file beside or on the enemy king's
    ROOK_KING_FILE = ROOK_NEAR_KING + 1, // on the enemy king's file itself
    ROOK_SEVENTH = ROOK_KING_FILE + 1,
    QUEEN_SEVENTH = ROOK_SEVENTH + 1,
    DOUBLED = QUEEN_SEVENTH + 1,
    BACKWARD = DOUBLED + 1,              // behind its neighbours and advanced
    ISOLATED = BACKWARD + 1,             // the same with no neighbour at all
    WEAK_OPEN = ISOLATED + 1,            // a weak pawn no enemy pawn hides
    WEAK_OPEN_ISOLATED = WEAK_OPEN + 1,
    PASSED = WEAK_OPEN_ISOLATED + 1,     // 8 by rank from the owner's side
    PASSED_BLOCKED = PASSED + 8,         // a man on the square ahead
    PASSED_SUPPORTED = PASSED_BLOCKED + 8,  // per pawn beside or behind it
    PASSED_OWN_KING = PASSED_SUPPORTED + 8, // by the own king's distance (1-7)
    PASSED_ENEMY_KING = PASSED_OWN_KING + 8,
    UNSTOPPABLE = PASSED_ENEMY_KING + 8, // no enemy piece, king outside the square
    SHELTER_RIGHTS = UNSTOPPABLE + 1,    // the king may still castle
    SHELTER_RIGHTS_OWN_OPEN = SHELTER_RIGHTS + 1,
    SHELTER_RIGHTS_ENEMY_OPEN = SHELTER_RIGHTS_OWN_OPEN + 1,
    SHELTER = SHELTER_RIGHTS_ENEMY_OPEN + 1,  // 8 per file around the king: pawn's distance, 0 none
    STORM = SHELTER + 8,                 // 8 by the stormer's rearmost pawn rank, own side's view
    STORM_OPEN = STORM + 8,              // no stormer pawn on the king's file
    STORM_OPEN_BESIDE = STORM_OPEN + 1,  // nor on a file beside it
    UNDEVELOPED = STORM_OPEN_BESIDE + 1, // 5 by minors at home
    BLOCKED_CENTRE = UNDEVELOPED + 5,    // d- or e-pawn at home with its square ahead taken
    BISHOP_PAIR = BLOCKED_CENTRE + 1,
    TEMPO = BISHOP_PAIR + 1,             // the side to move
    NUM_PARAMS = TEMPO + 1,
};

using Params = std::array<Pair, NUM_PARAMS>;

// The built-in set (params.inc), and the set evaluate() uses.
extern const Params defaultParams;
const Params& params();
// Replaces the set in use and forgets every cached result.
void setParams(const Params& p);
// A readable name of entry `i`, for the parameter file's comments.
std::string paramName(int i);

// The score in centipawns for the side to move, within +-MAX_EVAL; cached by position.
int evaluate();
// The same from the board alone, touching no cache.
int evaluateUncached();
void clearCache();

// A search thread's own caches: evaluate(p, cache) is evaluate() for position `p`. The
// caches of all threads must be cleared after setParams.
struct EvalCache;
EvalCache* newCache();  // cleared
void deleteCache(EvalCache* cache);
void clearCache(EvalCache& cache);
int evaluate(const Position& p, EvalCache& cache);

// What one evaluation is made of: every term's count, White's less Black's, and the
// phase. The score from White's side is (sum count * (op * (256 - phase) + eg * phase)) / 256
// plus `constant`, before the clamp, unless `fixed` (a dead draw, scored 0 whatever
// the weights).
struct Trace {
    std::array<int16_t, NUM_PARAMS> count;
    int phase;  // 0 opening .. 256 endgame
    bool fixed;
};
// Evaluates the current position and fills `t`; the result is evaluateUncached()'s.
int evaluateTraced(Trace& t);

// ---------------------------------------------------------------------------------
// Tuning by Texel's method
// ---------------------------------------------------------------------------------

// A position reduced to its term counts, and the game's result for White (1, 0.5, 0).
struct Sample {
    uint32_t first;  // its entries in TuneSet::entries
    uint16_t size;
    uint16_t phase;
    float result;
};
struct Entry {
    uint16_t param;
    int16_t count;
};
struct TuneSet {
    std::vector<Sample> samples;
    std::vector<Entry> entries;
};

// Reads lines "FEN;result" (result 1-0, 0-1, 1/2-1/2, or 1, 0, 0.5); lines that do
// not set up, and dead draws, are skipped. One block of 1000 lines in every `heldEvery`
// goes to `held` (0: none), the others to `train`. Returns the lines read, -1 when the
// file cannot be read.
long loadSamples(const std::string& path, int heldEvery, TuneSet& train, TuneSet& held);
// Adds the current position with `result`; false for a dead draw.
bool addSample(TuneSet& set, float result);

// White's score of a sample under weights `w` (real-valued, unclamped).
double sampleScore(const TuneSet& set, const Sample& s, const std::vector<double>& w);
// Mean of (result - sigmoid(score * k / 400))^2 over the set.
double meanError(const TuneSet& set, const std::vector<double>& w, double k, int threads);
// The k that lowers meanError most for weights `w`.
double fitK(const TuneSet& set, const std::vector<double>& w, int threads);
// Lowers the error plus lambda * sum (w - anchor)^2 by `iterations` steps of gradient
// descent (Adam, step size `rate`) on every weight; w holds op at 2i and eg at 2i + 1.
// The pull toward the anchor keeps weights that few positions use near their start,
// where the positions alone would fit noise.
void descend(const TuneSet& set, std::vector<double>& w, const std::vector<double>& anchor, double k, int iterations,
             double rate, double lambda, int threads);

std::vector<double> toWeights(const Params& p);
Params fromWeights(const std::vector<double>& w);

// The parameter file: one "{op, eg}," line per entry with its name as a comment.
// Written whole through a temporary file and a rename; false on any failure.
bool writeParams(const std::string& path, const Params& p, const std::string& note);
// Reads such a file back; false unless it holds exactly NUM_PARAMS pairs.
bool readParams(const std::string& path, Params& p);

}  // namespace strongeval
