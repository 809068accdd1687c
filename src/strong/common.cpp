// SPDX-License-Identifier: GPL-3.0-or-later
// What the two dialogues share: words of a command line, the options, and game moves
// from coordinate text.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <string>

#include "nnue/nnue.h"
#include "notation/notation.h"
#include "strong/strong.h"
#include "strong/tunables.h"
#include "text/text.h"

namespace strong {
namespace {

// Writes `b` only when the word is recognised, so a caller's value stands after a false return.
// The comma expression assigns first and then yields true.
bool readBool(const char* value, bool& b) {
    if (text::equalsIgnoringCase(value, "true")) return b = true, true;
    if (text::equalsIgnoringCase(value, "false")) return b = false, true;
    return false;
}

// The search features a match switches on or off to measure them by games; no
// dialogue lists them.
bool* searchFeature(const char* name) {
    // Hands back the address of the switch itself, so that one branch of applyOption serves all of
    // these names; null lets the lookup go on to the names after it.
    if (text::equalsIgnoringCase(name, "ThreatOrder")) return &options.threatOrder;
    if (text::equalsIgnoringCase(name, "Razoring")) return &options.razoring;
    if (text::equalsIgnoringCase(name, "ProbCut")) return &options.probCut;
    if (text::equalsIgnoringCase(name, "Singular")) return &options.singular;
    if (text::equalsIgnoringCase(name, "CorrectionHistory")) return &options.correctionHistory;
    if (text::equalsIgnoringCase(name, "CaptureHistory")) return &options.captureHistory;
    return nullptr;
}

#ifdef VORN_TUNE
const TunableRange* findTunable(const char* name) {
    for (const TunableRange& t : tunableRanges)
        if (text::equalsIgnoringCase(name, t.name)) return &t;
    return nullptr;
}
#endif

}  // namespace

// Trims blanks at both ends and keeps those inside, so that a value such as a path with spaces
// stays whole: "  my net " gives "my net".
void wholeValue(const char* text, char* out, size_t capacity) {
    while (text::isBlank(*text)) ++text;
    size_t n = std::strlen(text);
    while (n > 0 && text::isBlank(text[n - 1])) --n;
    // A capacity of 4 keeps "abc" of "abcdef". The capacity must be at least 1, since 0 - 1 wraps
    // to a huge size_t and the copy would no longer be bounded.
    n = std::min(n, capacity - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

// On true the line has only been peeked at and is still held by the reader, so the caller has to
// take or discard it before the next one can be seen.
bool peekCommand(char* line, size_t capacity, char* word, size_t wordCapacity) {
    const long n = io::peekLine(line, capacity);
    if (n < 0) io::quit();  // end of input ends the program, also mid-search
    if (n == 0) return false;
    firstWord(line, word, wordCapacity);
    if (word[0] == 0) {
        // A blank line left in place would be shown again by each later peek and hide the command
        // behind it.
        io::discardLine();
        return false;
    }
    if (std::strcmp(word, "quit") == 0) io::quit();
    return true;
}

Limits capped(Limits limits) {
    // A negative count means no limit, on either side. With a cap of 1000, limits of -1 and 5000
    // both become 1000, while 300 stays.
    if (options.nodeCap >= 0 && (limits.nodes < 0 || limits.nodes > options.nodeCap)) limits.nodes = options.nodeCap;
    return limits;
}

namespace {
std::string fileError;
}

// The pointer is good only until fileError changes again, so the text should be used before
// another network file is tried.
const char* optionFileError() { return fileError.c_str(); }

// Each branch checks the value before it stores anything, so a BadValue leaves the setting as it
// was.
OptionResult applyOption(const char* name, const char* value) {
    long v = 0;
    bool b = false;
    if (text::equalsIgnoringCase(name, "Hash")) {
        if (!text::readWholeNumber(value, 1, MAX_HASH_MB, v)) return OptionResult::BadValue;
        // The size is recorded only after the resize succeeds, so options.hashMb never names a
        // table that could not be had.
        if (!ttResize(static_cast<int>(v))) return OptionResult::NoMemory;
        options.hashMb = static_cast<int>(v);
    } else if (text::equalsIgnoringCase(name, "Threads")) {
        if (!text::readWholeNumber(value, 1, maxThreads(), v)) return OptionResult::BadValue;
        setThreads(static_cast<int>(v));
    } else if (text::equalsIgnoringCase(name, "Move Overhead")) {
        if (!text::readWholeNumber(value, 0, 5000, v)) return OptionResult::BadValue;
        options.moveOverhead = static_cast<double>(v);
    } else if (text::equalsIgnoringCase(name, "Ponder")) {
        if (!readBool(value, b)) return OptionResult::BadValue;
        options.ponder = b;
    } else if (text::equalsIgnoringCase(name, "MultiPV")) {
        if (!text::readWholeNumber(value, 1, MAX_MULTIPV, v)) return OptionResult::BadValue;
        options.multiPv = static_cast<int>(v);
    } else if (text::equalsIgnoringCase(name, "OwnBook")) {
        if (!readBool(value, b)) return OptionResult::BadValue;
        options.ownBook = b;
        if (b) loadBookFile();
    } else if (text::equalsIgnoringCase(name, "Skill Level")) {
        if (!text::readWholeNumber(value, 0, 20, v)) return OptionResult::BadValue;
        options.skill = static_cast<int>(v);
    } else if (text::equalsIgnoringCase(name, "UseNNUE")) {
        if (!readBool(value, b)) return OptionResult::BadValue;
        options.nnue = b;
    } else if (bool* feature = searchFeature(name)) {
        if (!readBool(value, b)) return OptionResult::BadValue;
        *feature = b;
    } else if (text::equalsIgnoringCase(name, "EvalFile")) {
        // An empty value or the built-in name goes back to the embedded network without touching a
        // file.
        if (value[0] == 0 || std::strcmp(value, BUILT_IN_NETWORK) == 0) {
            nnue::loadEmbedded();
        } else if (!nnue::loadFile(value, fileError)) {
            fileError = std::string(value) + ": " + fileError;
            return OptionResult::BadFile;
        }
        // Reached only after a load that worked; loading the same network again still gives a new
        // number.
        ++options.networkId;
#ifdef VORN_TUNE
    } else if (const TunableRange* t = findTunable(name)) {
        if (!text::readWholeNumber(value, t->low, t->high, v)) return OptionResult::BadValue;
        tune.*(t->field) = static_cast<int>(v);
#endif
    } else {
        return OptionResult::Unknown;
    }
    return OptionResult::Done;
}

const char* moveErrorText(MoveError e) {
    switch (e) {
        case MoveError::NotAMove: return "not a move";
        case MoveError::Illegal: return "illegal move";
        default: return "";
    }
}

// Gives 0 for text of the wrong shape, for a move not found and for an illegal one alike.
Move findGameMove(const char* text) {
    const size_t n = std::strlen(text);
    if (n < 4 || n > 5 || !wellFormedMoveText(text)) return 0;
    char t[6] = {text[0], text[1], text[2], text[3], 0, 0};
    if (n == 5) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[4])));
        // A promotion letter N in either case is looked up as 'h', so "a7a8N" is searched as
        // "a7a8h".
        t[4] = c == 'n' ? 'h' : c;
    }
    settleGamePly();
    int promoted = 0;
    const int index = findCoordinateMove(t, promoted);
    if (index < 0) return 0;
    const Move m = pos.moveStack[index].move;
    // The fifth letter must be there exactly when the move promotes: "a7a8" alone is refused, and
    // so is "e2e4q".
    if ((m & MF_PROMOTE) && !promoted) return 0;
    if (!(m & MF_PROMOTE) && n == 5) return 0;
    // Legality is found by playing the move. It is taken back whether or not it proved illegal, so
    // the game stands as before.
    const int illegal = makeMove(m);
    takeBack();
    settleGamePly();
    return illegal ? 0 : m;
}

MoveError playGameMoveText(const char* text) {
    const size_t n = std::strlen(text);
    // The shape is tested here too, because the 0 from findGameMove could not tell NotAMove from
    // Illegal.
    if (n < 4 || n > 5 || !wellFormedMoveText(text)) return MoveError::NotAMove;
    // Comes before the lookup, which already plays the move once on trial.
    makeRoomForGameMove();
    const Move m = findGameMove(text);
    if (!m) return MoveError::Illegal;
    // The result can be ignored: findGameMove has just played this move in the same position and
    // found it legal.
    makeMove(m);
    settleGamePly();
    return MoveError::None;
}

bool takeBackGameMove() {
    if (undoCount <= 0) return false;
    takeBack();
    settleGamePly();
    return true;
}

}  // namespace strong
