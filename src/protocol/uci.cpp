// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "eval/eval.h"
#include "notation/notation.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "session/session.h"
#include "text/text.h"

namespace {

// Runs the UCI dialogue: a loop reads one line at a time, picks a handler by its first word and
// lets it finish before reading the next. "position" and "setoption" change the game position,
// hash table and weights that a later "go" searches with through think(). While that search runs
// the loop reads nothing, and pollInput looks at standard input instead. The static buffers are at
// least LINE_SIZE long, so a word or a copy of a line fits.
constexpr size_t LINE_SIZE = 65536;
char lineBuffer[LINE_SIZE];
char wordBuffer[LINE_SIZE];
char positionCopy[LINE_SIZE];
char logEntry[LINE_SIZE + 32];  // a refused move's entry: the line (or the move) after a word

void identify() {
    std::fputs("id name Vorn_v62\n", stdout);
    std::fputs("id author Brenholt\n", stdout);
}

// Far beyond any useful weight; it keeps every weighted sum of the evaluation within int.
constexpr int MAX_WEIGHT = 10000;

// Clears the hash table first, since scores stored under the old weight would not agree with new
// ones. A value of 20000 is kept as 10000. The announcement becomes part of a format string, so it
// must hold no percent sign and fit in 64 bytes together with "%d\n".
void setWeight(int& weight, const char* at, const char* announcement) {
    clearHashTable();
    weight = std::clamp(text::readInt(at), -MAX_WEIGHT, MAX_WEIGHT);
    char format[64];
    std::snprintf(format, sizeof format, "%s%%d\n", announcement);
    logFormat(format, weight);
    std::printf("%s%d\n", announcement, weight);
}

}  // namespace

void uciEntry() {
    searchOptions.uciMode = 1;
    searchOptions.OwnBook = 1;
    // A "go" before any "position" then searches the start position.
    parseFen(START_FEN);
    std::fputs("\n", stdout);
    identify();
    std::printf("option name Hash type spin default %d min %d max %d\n", DEFAULT_HASH_MB, MIN_HASH_MB,
                HASH_OPTION_MAX_MB);
    std::fputs("option name OwnBook type check default true\n", stdout);
    std::fputs("uciok\n", stdout);
    uciLoop();
}

void uciLoop() {
    for (;;) {
        // Output to a pipe is buffered, so replies must go out before the loop blocks on the next
        // read.
        std::fflush(stdout);
        const long n = readCommandLine(lineBuffer, LINE_SIZE);
        if (n < 0) quitProgram();  // the interface has gone
        if (lineBuffer[0] == '\n') continue;
        text::firstWord(lineBuffer, wordBuffer, LINE_SIZE);
        const char* word = wordBuffer;
        if (!*word) continue;  // blanks only

        if (text::startsWith(word, "isready")) {
            std::fputs("readyok\n", stdout);
            std::fflush(stdout);
        } else if (text::startsWith(word, "position")) {
            uciPosition(lineBuffer);
        } else if (text::startsWith(word, "setoption")) {
            uciSetOption(lineBuffer);
        } else if (text::startsWith(word, "ucinewgame")) {
            // Tested ahead of "uci", which is a prefix of this word and would otherwise catch it,
            // leaving the old position and hash table in place.
            parseFen(START_FEN);
            clearHashTable();
        } else if (text::startsWith(word, "go")) {
            uciGo(lineBuffer);
        } else if (text::startsWith(word, "setboard")) {
            // understood and ignored
        } else if (text::startsWith(word, "quit")) {
            quitProgram();
        } else if (text::startsWith(word, "uci")) {
            identify();
            std::fputs("uciok\n", stdout);
        } else {
            // A "stop" or "ponderhit" read when no search is running also ends up here.
            std::printf("\nunknown command %s\n", word);
        }
    }
}

// Sets up the base position, then works through the move list from it. The work is done on a copy
// because the FEN is cut off by writing a terminator, while the log needs the line whole.
void uciPosition(const char* line) {
    std::strncpy(positionCopy, line, LINE_SIZE - 1);
    positionCopy[LINE_SIZE - 1] = 0;
    char* fen = std::strstr(positionCopy, "fen ");
    char* moves = std::strstr(positionCopy, "moves ");
    const char* moveText = moves ? text::past(moves, "moves ") : nullptr;
    if (fen) {
        if (moves) moves[-1] = 0;  // the blank between the FEN and the move list
        // The moves belong to this FEN, so when it is refused none of them is tried on another
        // position.
        if (!parseFen(text::past(fen, "fen "))) return;
    } else if (!parseFen(START_FEN)) {
        return;
    }
    if (!moveText) return;

    // The whole line goes to the log once; a further refused move adds only its own text,
    // so that the log grows no faster than the input.
    bool lineLogged = false;
    const char* t = text::skipBlanks(moveText);
    while (*t) {
        char mv[6] = {0, 0, 0, 0, 0, 0};
        int k = 0;
        while (k < 4 && *t) mv[k++] = *t++;
        // A promotion such as "e7e8q" takes a fifth character; after "e2e4" a blank follows and mv
        // stays at four. The sixth byte remains the terminator.
        if (k == 4 && *t && !text::isBlank(*t)) mv[k++] = *t++;
        int promoted = 0;
        if (parseMove(mv, promoted) == -1) {
            if (lineLogged) {
                std::snprintf(logEntry, sizeof logEntry, "\nnot understood %s\n", mv);
            } else {
                // The line brings its own newline, so the format has none. At most 15 + 65535
                // characters and the terminator are written, within the 65568 bytes of logEntry.
                std::snprintf(logEntry, sizeof logEntry, "\nnot understood%s", line);
                lineLogged = true;
            }
            logText(logEntry);
        }
        if (promoted && *t) ++t;
        t = text::skipBlanks(t);
    }
}

// The first option name found in the line decides, matched with its case and a blank after it.
void uciSetOption(const char* line) {
    if (const char* hashAt = std::strstr(line, "Hash ")) {
        // The old table goes before the new one is sized, so both need not fit in memory together.
        releaseHashTable();
        int hash = text::readInt(text::past(hashAt, "Hash value "));
        if (hash < MIN_HASH_MB) hash = MIN_HASH_MB;
        settings.Hash = hash;
        sizeHashTable(hash);
    } else if (const char* bookAt = std::strstr(line, "OwnBook ")) {
        const char* value = text::past(bookAt, "OwnBook value ");
        // Any other value leaves the book setting as it was.
        if (text::startsWith(value, "true")) {
            searchOptions.OwnBook = 1;
            std::fputs(" using book\n", stdout);
        } else if (text::startsWith(value, "false")) {
            searchOptions.OwnBook = 0;
            std::fputs(" not using book\n", stdout);
        }
    } else if (const char* kingAt = std::strstr(line, "KingSafety ")) {
        setWeight(evalWeights.KingSafety, text::past(kingAt, "KingSafety value "), "\nKing safety adjusted to ");
    } else if (const char* passedAt = std::strstr(line, "PassedPawn ")) {
        setWeight(evalWeights.PassedPawn, text::past(passedAt, "PassedPawn value "), "\nPassedPawn adjusted to ");
    } else if (const char* structureAt = std::strstr(line, "PawnStructure ")) {
        setWeight(evalWeights.PawnStructure, text::past(structureAt, "PawnStructure value "),
                  "\nPawnStructure adjusted to ");
    }
}

// Starts from fresh limits so that nothing carries over from an earlier "go". Words it does not
// know are passed over, and so is the number after "nodes" or "mate", which matches no keyword.
void uciGo(const char* line) {
    resetLimits();
    // Tokens are separated by runs of blanks; the line end stays on the last one.
    constexpr int MAX_TOKENS = 256;
    // Pointers into the line itself, not terminated words; hence the prefix tests below.
    const char* tokens[MAX_TOKENS];
    int count = 0;
    for (const char* t = line; *t && count < MAX_TOKENS;) {
        while (*t == ' ' || *t == '\t') ++t;
        if (!*t) break;
        tokens[count++] = t;
        while (*t && *t != ' ' && *t != '\t') ++t;
    }

    // Takes the next token as the value and moves i onto it: in "go wtime 60000 btime 55000", i
    // goes from 1 to 2 and the loop resumes at "btime". A keyword that ends the line keeps the
    // current value.
    auto valueAfter = [&](int& i, double current) -> double {
        if (i + 1 >= count) return current;
        return text::readInt(tokens[++i]);
    };
    for (int i = 1; i < count; ++i) {
        const char* tok = tokens[i];
        if (text::startsWith(tok, "infinite")) {
            limits.infinite = 1;
        } else if (text::startsWith(tok, "binc")) {
            limits.binc = valueAfter(i, limits.binc);
        } else if (text::startsWith(tok, "btime")) {
            // Must come before valueAfter, which advances i; afterwards the test would ask about
            // the token behind the value.
            if (i + 1 < count) limits.btimeGiven = true;
            limits.btime = valueAfter(i, limits.btime);
        } else if (text::startsWith(tok, "depth")) {
            limits.depth = static_cast<int>(valueAfter(i, limits.depth));
        } else if (text::startsWith(tok, "mate")) {
        } else if (text::startsWith(tok, "movestogo")) {
            limits.movestogo = valueAfter(i, limits.movestogo);
        } else if (text::startsWith(tok, "movetime")) {
            limits.movetime = valueAfter(i, limits.movetime);
        } else if (text::startsWith(tok, "nodes")) {
        } else if (text::startsWith(tok, "ponder")) {
            // Pondering runs without a time limit until "ponderhit" makes pollInput clear this
            // flag and start the clock.
            limits.infinite = 1;
        } else if (text::startsWith(tok, "searchmoves")) {
        } else if (text::startsWith(tok, "winc")) {
            limits.winc = valueAfter(i, limits.winc);
        } else if (text::startsWith(tok, "wtime")) {
            if (i + 1 < count) limits.wtimeGiven = true;
            limits.wtime = valueAfter(i, limits.wtime);
        }
    }
    // Returns only when the search is over. Unless interrupted, the move found is also played on
    // the board.
    think();
}
