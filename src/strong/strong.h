// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine: a second engine in the same program, built only to win games. It
// plays on the shared board (generation, make/take back, the attack test) and notation,
// and has its own search, transposition table, time manager and dialogues; it scores
// positions with strongeval::evaluate(). All state is global and fixed in size once a
// dialogue has started; nothing is allocated and nothing is thrown while searching.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "text/text.h"

namespace strong {

// ---------------------------------------------------------------------------------
// Scores and depths
// ---------------------------------------------------------------------------------

constexpr int INFINITE_SCORE = 32000;
constexpr int MATE_SCORE = 31000;             // mate at the root; a mate at ply p is MATE_SCORE - p
constexpr int MAX_PLY = MAX_SEARCH_PLY;       // no node is searched beyond this ply
constexpr int MATE_BOUND = MATE_SCORE - 2 * MAX_PLY - 8;  // above: a mate found
constexpr int MAX_DEPTH = MAX_PLY - 1;        // the deepest iteration

constexpr bool isMateScore(int s) { return s >= MATE_BOUND || s <= -MATE_BOUND; }

// ---------------------------------------------------------------------------------
// Transposition table: buckets of four entries, an age per search
// ---------------------------------------------------------------------------------

enum Bound : uint8_t { BOUND_NONE = 0, BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = 3 };

// What a probe returns: a copy, so that another thread's store cannot change it.
struct TTEntry {
    Move move;
    int16_t score;     // mate scores relative to the node
    int16_t eval;
    uint8_t depth;     // plies + 1; 0 is an empty entry
    uint8_t ageBound;  // age << 2 | bound
};
// An entry is two words that threads read and write without a lock: `data` holds the
// move and the scores, `check` the depth, age and bound under the key's high half
// xor a fold of `data`. A store torn between two threads then fails the key test and
// reads as a miss.
struct TTSlot {
    std::atomic<uint64_t> check;
    std::atomic<uint64_t> data;
};
struct TTBucket {
    TTSlot entry[4];
};

constexpr int DEFAULT_HASH_MB = 16;
constexpr int MAX_HASH_MB = 65536;

// Sizes the table (1..MAX_HASH_MB megabytes, rounded down to a power of two buckets);
// false when the memory could not be had or would leave the machine less than half of
// its own, the old table then stays.
bool ttResize(int megabytes);
void ttClear();
void ttNewSearch();  // a new age: older entries are replaced first
// The entry for the position key into `out`; false when there is none.
bool ttProbe(uint64_t key, TTEntry& out);
void ttStore(uint64_t key, int depth, int score, int eval, int bound, Move move, int ply);
// Per mille of the sampled entries written in the current search.
int ttHashfull();

// Mate scores are kept relative to the node that stores them, so that a mate reached
// through another path keeps its true distance from the root.
constexpr int scoreToTT(int s, int ply) { return s >= MATE_BOUND ? s + ply : s <= -MATE_BOUND ? s - ply : s; }
constexpr int scoreFromTT(int s, int ply) { return s >= MATE_BOUND ? s - ply : s <= -MATE_BOUND ? s + ply : s; }

// ---------------------------------------------------------------------------------
// Static exchange evaluation
// ---------------------------------------------------------------------------------

// Material the exchange on the move's target square wins for the mover, both sides
// recapturing with their least valuable man. Riders are found along open lines only;
// a man leaving the square's line uncovers the rider behind it.
int see(Move m);
int see(const Position& position, Move m);  // the same on another position
// The value of a man for the exchange (pawn 100 .. queen 900, king far above).
int seeValue(int piece);

// ---------------------------------------------------------------------------------
// Draws known without searching
// ---------------------------------------------------------------------------------

// The position repeats one since the last capture or pawn move (game record included).
bool isRepetition();
// Repetitions of the current position in the record before it (for game claims).
int repetitionCount();

// ---------------------------------------------------------------------------------
// Limits and time
// ---------------------------------------------------------------------------------

constexpr int MAX_SEARCHMOVES = 256;

// What one request for a move asks; times in milliseconds, -1 when not given.
struct Limits {
    int depth = -1;
    int64_t nodes = -1;
    int mate = -1;  // moves
    double movetime = -1;
    double time[2] = {-1, -1};  // by side code
    double inc[2] = {-1, -1};
    int movestogo = -1;
    bool infinite = false;
    bool ponder = false;
    int searchMoveCount = 0;
    Move searchMoves[MAX_SEARCHMOVES] = {};
};

struct TimeBudget {
    double soft = -1;  // no new iteration after this; -1 untimed
    double hard = -1;  // the search stops here; -1 untimed
};

// The budget of the side `side` from the limits, less the overhead per move, in a game
// of `movesPlayed` moves so far. A clock at or below zero asks for a move at once.
TimeBudget timeBudget(const Limits& limits, int side, double overheadMs, int movesPlayed);
// The moves a clock without moves to go is planned for (see tunables.h: 24 up to
// move 8, then one fewer every 4 moves, at least 16).
int movesToPlanFor(int movesPlayed);

// ---------------------------------------------------------------------------------
// The search
// ---------------------------------------------------------------------------------

constexpr int MAX_MULTIPV = 64;

struct Options {
    int hashMb = DEFAULT_HASH_MB;
    double moveOverhead = 30;
    bool ponder = false;
    int multiPv = 1;
    bool ownBook = false;
    int skill = 20;
    // A harness that runs many dialogues bounds every search by this many nodes
    // (checked as the node limit is); -1 none, as for the engine itself.
    int64_t nodeCap = -1;
    int threads = 1;
    bool nnue = true;           // the network evaluates, not the hand-made terms
    unsigned networkId = 0;     // counts the networks loaded, so that no old score is reused
    // Search features as hidden options, each measured at 5 s + 0.05 s against the same
    // binary with it off; those that games did not show to win are off, kept for tuning.
    bool threatOrder = false;        // ThreatOrder: -24 +- 39 over 190 games
    bool razoring = false;           // Razoring: -25 +- 37 over 194 games
    bool probCut = false;            // ProbCut: +13 +- 29 over 295 games
    bool singular = true;            // Singular: extensions and multi-cut, +33 +- 26 over 400
    bool correctionHistory = false;  // CorrectionHistory: the static score corrected, +1 +- 27 over 400
    bool captureHistory = false;     // CaptureHistory: captures by how often each cut off, -53 +- 41 over 159
    // A debug build's tests: every network score checked against sums made afresh.
    bool checkNetworkSums = false;
};
extern Options options;

// One line of a finished (or cut) iteration, as the dialogues show it.
struct PvLine {
    int score = 0;
    int bound = BOUND_EXACT;  // BOUND_LOWER: fail high, BOUND_UPPER: fail low
    int length = 0;
    Move moves[MAX_PLY + 1] = {};
};

// What a dialogue hands to the search to hear of progress and of input.
struct Reporter {
    // An iteration's line `index` (0-based) at `depth`.
    void (*line)(int depth, int seldepth, int index, const PvLine& pv) = nullptr;
    // Called every so many nodes: true asks the search to stop at once.
    bool (*poll)() = nullptr;
};

struct SearchResult {
    Move best = 0;
    Move ponder = 0;
    int score = 0;
    int depth = 0;
};

// The search state a dialogue may read or change while a search runs. Only `stop` is
// read by every search thread; the rest belongs to the thread that calls think().
struct SearchState {
    std::atomic<bool> stop{false};  // every node of every thread unwinds
    bool pondering = false;         // no time limit until a ponder hit
    double start = 0;               // ms, the clock the budget counts from
    TimeBudget budget;
    int rootDepth = 0;              // the iteration of the calling thread
};
extern SearchState state;

constexpr int MAX_THREADS = 1024;
// Threads a search may use: the machine's cores (1 in a build without threads).
int maxThreads();
// Sets the number of search threads (1..maxThreads()), never during a search; false
// when out of range.
bool setThreads(int n);
// Stops a search of any thread and ends the helper threads: before the program ends.
void endSearchThreads();
// The nodes of every thread in the current or last search.
int64_t searchedNodes();

// Clears the table and every history: a fixed-depth search then repeats exactly.
void newGame();
// Searches the current position within the limits; reports through `reporter`.
SearchResult think(const Limits& limits, const Reporter& reporter);
// Milliseconds since the search started.
double elapsed();

// The first legal move in generation order, or 0 (mate or stalemate).
Move anyLegalMove();
// Whether the side to move has a legal move.
bool hasLegalMove();
// The book move for the current position (from binbook.bin), or 0.
Move bookMove();
void loadBookFile();

// ---------------------------------------------------------------------------------
// Input, output and the clock: the one place that reaches the driver's services
// ---------------------------------------------------------------------------------

namespace io {
double now();                                      // ms on a fixed clock
long readLine(char* line, size_t capacity);        // -1 at end of input
long peekLine(char* line, size_t capacity);        // 0 none ready, -1 at end of input
void discardLine();
void dropRestOfLine();
void prepareInput();
void ignoreInterrupt();
void logText(const char* text);
void openLog();
[[noreturn]] void quit();
// The most bytes a table may take (half the physical memory, or less as set), or -1 when
// unknown.
long long memoryLimitBytes();
// A harness's own bound on the table, below half the physical memory; 0 none.
void limitMemory(long long bytes);
}  // namespace io

// ---------------------------------------------------------------------------------
// What both dialogues share
// ---------------------------------------------------------------------------------

// Words of a command line: src/text's.
using text::firstWord;
using text::nextWord;

// During a search: the first word of a complete input line that waits, left in place;
// false when none waits or the line was blank (dropped). "quit" and the end of input
// end the program here.
bool peekCommand(char* line, size_t capacity, char* word, size_t wordCapacity);

// `text` without its leading and trailing blanks into `out` (cut to fit): a value that
// may hold blanks, such as a file name.
void wholeValue(const char* text, char* out, size_t capacity);

enum class OptionResult { Done, Unknown, BadValue, NoMemory, BadFile };
// The limits of one search with the harness's node cap applied (see Options::nodeCap).
Limits capped(Limits limits);

// Sets an option by its UCI name (Hash, Threads, Move Overhead, Ponder, MultiPV, OwnBook,
// Skill Level, EvalFile, UseNNUE, and in the tuning build every entry of tunables.h by
// its name, within its range) from its value text. EvalFile takes the whole text as
// a file name (empty or <built-in>: the network built into the program); a file that
// is not a network of this engine gives BadFile and the network stays.
OptionResult applyOption(const char* name, const char* value);
// Why the last EvalFile was refused.
const char* optionFileError();
// The UCI value of EvalFile while no file is loaded.
inline constexpr const char* BUILT_IN_NETWORK = "<built-in>";

enum class MoveError { None, NotAMove, Illegal };
const char* moveErrorText(MoveError e);
// The legal move that coordinate text names here (promotion letter h or n for the
// nightrider), or 0.
Move findGameMove(const char* text);
// Plays that move as a game move.
MoveError playGameMoveText(const char* text);
// Takes back one game move; false when there is none.
bool takeBackGameMove();

// ---------------------------------------------------------------------------------
// Dialogues and tools
// ---------------------------------------------------------------------------------

[[noreturn]] void uciLoop();
[[noreturn]] void xboardLoop();
// `vorn --strong [ARGS]`: the engine, or its bench, perft and eval tools.
int run(int argc, char** argv);
// Fixed-depth searches of built-in positions: the node total and the speed (with more
// than one thread, of all threads).
int bench(int depth);

}  // namespace strong
