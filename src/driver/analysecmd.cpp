// SPDX-License-Identifier: GPL-3.0-or-later
// `vorn analyse`: the command line of the game analysis (the analysis itself is
// src/analyse's), the reading of the game file, the progress on a terminal and the
// writing of the results, each file whole or not at all.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analyse/analyse.h"
#include "bookmake/bookmake.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "strong/strong.h"

namespace {

// The text is a printf format: its one %d takes strong::MAX_DEPTH, and both places that print it
// pass that value. A percent sign meant as text would have to be written twice here.
constexpr const char* ANALYSE_USAGE =
    "usage: vorn analyse GAMES [-o OUT] [--time S | --depth D | --nodes N] [--lines K]\n"
    "                    [--from-ply P] [--threads T] [--json] [--graph FILE.svg]\n"
    "         GAMES: a PGN file or a file of move lists; - reads standard input\n"
    "         -o OUT         the annotated games (PGN, or JSON with --json); - or none: standard output\n"
    "         --time S       seconds a position (default 1)\n"
    "         --depth D      a fixed depth a position (1..%d) in place of the time\n"
    "         --nodes N      a fixed number of nodes a position in place of the time\n"
    "         --lines K      engine lines shown where a move was worse (1..5, default 1)\n"
    "         --from-ply P   the first ply judged (default 1, the first move)\n"
    "         --threads T    search threads (1..256, at most the machine's cores; default 1)\n"
    "         --json         the results as JSON for programs in place of PGN\n"
    "         --graph FILE   each game's evaluation graph, stacked in one SVG picture\n";

// 256 shifted left by 20 is 268435456 bytes; readInput shifts back by 20 to put 256 in its
// message.
constexpr long long MAX_INPUT_BYTES = 256LL << 20;

// Returns 2, the exit status for a wrong command line, so that a caller can report and leave in
// one statement; runs that fail later return 1. The text is printed as it is, so words of the user
// go through printableText before they get here.
int usageError(const std::string& what) {
    std::fprintf(stderr, "vorn analyse: %s\n", what.c_str());
    std::fprintf(stderr, ANALYSE_USAGE, strong::MAX_DEPTH);
    return 2;
}

// Takes the text only when strtod uses all of it: "5s" stops at the s and is refused, while "1e3"
// is 1000. Infinity and NaN fail isfinite. Fractions pass, so options that need a whole number
// compare the value with its floor themselves. The value may be overwritten even when the result
// is false.
bool readNumber(const char* text, double low, double high, double& value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == 0 && std::isfinite(value) && value >= low && value <= high;
}

// Appends the whole input to data, in binary so that line ends stay as they are. On false, error
// holds the complete message and data may hold a part of the input.
bool readInput(const std::string& path, std::string& data, std::string& error) {
    const bool useStdin = path == "-";
    FILE* f = useStdin ? stdin : platform::openFile(path.c_str(), "rb");
    if (!f) {
        error = "cannot read " + printableText(path) + ": " + std::strerror(errno);
        return false;
    }
    char buffer[1 << 16];
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // Tested before the append, so data never grows past the limit: an input of exactly
        // MAX_INPUT_BYTES passes, one byte more is refused.
        if (data.size() + got > static_cast<size_t>(MAX_INPUT_BYTES)) {
            tooLarge = true;
            break;
        }
        data.append(buffer, got);
    }
    // The error state and errno are read before fclose, which ends the stream and may change
    // errno.
    const bool failed = std::ferror(f) != 0;
    if (failed) error = "cannot read " + printableText(path) + ": " + std::strerror(errno);
    if (tooLarge) error = printableText(path) + " is larger than " + std::to_string(MAX_INPUT_BYTES >> 20) + " MB";
    // Standard input was not opened here and so is not closed here.
    if (!useStdin) std::fclose(f);
    return !failed && !tooLarge;
}

// Names a game for messages by its number and the tags it has: game 3 (White "A", Black "B") with
// both, game 3 (Black "B") with one, plain game 3 with neither. The second test picks the opening
// bracket or the comma by whether White has already opened it.
std::string gameName(const analyse::GameText& g) {
    std::string name = "game " + std::to_string(g.number);
    const std::string white = g.tag("White"), black = g.tag("Black");
    if (!white.empty()) name += " (White \"" + printableText(white) + "\"";
    if (!black.empty()) name += std::string(white.empty() ? " (" : ", ") + "Black \"" + printableText(black) + "\"";
    if (!white.empty() || !black.empty()) name += ")";
    return name;
}

// Rounds to the nearest second first, so that a carry reaches the minutes: 59600 ms becomes 60 s
// and "1:00". From an hour on the hours are added: 3725000 ms gives "1:02:05".
std::string clockText(double ms) {
    const long s = static_cast<long>(ms / 1000 + 0.5);
    char text[32];
    if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Where the run stands, on a terminal only, at most four times a second.
class Progress {
public:
    Progress(int total, double secondsEach) : total_(total), secondsEach_(secondsEach), shown_(platform::errorIsTerminal()) {}
    // Counts the position before the time check, so updates that print nothing still enter the
    // estimate. With 10 of 40 positions done in 20 s, each took 2 s and the 30 left show as "1:00
    // left".
    void update(int game, int games, int move, int moves) {
        ++done_;
        if (!shown_ || nowMs() - last_ < 250) return;
        last_ = nowMs();
        written_ = true;
        const double spent = nowMs() - start_;
        const double each = done_ > 0 ? spent / done_ : secondsEach_ * 1000;
        // The carriage return writes over the previous line; the blanks at the end cover what a
        // longer text left behind.
        std::fprintf(stderr, "\rgame %d/%d, position %d/%d, %s left   ", game, games, move, moves,
                     clockText(each * (total_ - done_)).c_str());
    }
    // Ends the progress line only when there is one, so that later messages start on a line of
    // their own and a silent run gets no blank line.
    void end() {
        if (written_) std::fputs("\n", stderr);
    }

private:
    int total_, done_ = 0;
    double secondsEach_;
    bool shown_, written_ = false;
    double start_ = nowMs(), last_ = 0;
};

// Prints its own message when a file cannot be written, so the caller has only to return its
// status.
bool writeOut(const std::string& path, const std::string& text) {
    if (path.empty() || path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0;
    }
    std::string error;
    // A short fwrite makes the callback return false, which is how writeFileWhole learns that the
    // text did not get out whole.
    if (writeFileWhole(path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); },
                       error))
        return true;
    std::fprintf(stderr, "vorn analyse: %s; nothing written\n", printableText(error).c_str());
    return false;
}

}  // namespace

// All options are checked before the input is read, and all games are replayed before the first
// search, so mistakes show before the long part. Results are written only after the last game is
// analysed. The status is 2 for wrong arguments and 1 for a failed read or write; it is also 1
// when some game was skipped, though the other games' results are then written.
int runAnalyseCommand(int argc, char** argv) {
    analyse::Settings settings;
    std::string input, out, graph;
    bool json = false, timed = false, limited = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        double v = 0;
        if (a == "--help" || a == "-h") {
            std::printf(ANALYSE_USAGE, strong::MAX_DEPTH);
            return 0;
        }
        if (a == "--json") {
            json = true;
        } else if (a == "-o" || a == "--graph") {
            // An empty name is refused because an empty string stands for "not given" in out and
            // graph. The next word is taken whatever it begins with, so "-o -" works.
            if (!hasValue || !*argv[i + 1]) return usageError(a + " needs a file name");
            (a == "-o" ? out : graph) = argv[++i];
        } else if (a == "--time") {
            if (!hasValue || !readNumber(argv[i + 1], 0.01, 86400, v))
                return usageError("--time must be 0.01..86400 seconds");
            settings.seconds = v;
            timed = true;
            ++i;
        } else if (a == "--depth") {
            if (!hasValue || !readNumber(argv[i + 1], 1, strong::MAX_DEPTH, v) || v != std::floor(v))
                return usageError("--depth must be 1.." + std::to_string(strong::MAX_DEPTH));
            settings.depth = static_cast<int>(v);
            limited = true;
            ++i;
        } else if (a == "--nodes") {
            // The value travels as a double; up to 1e15, which is below 2 to the power 53, every
            // whole number is exact there, so the cast loses nothing.
            if (!hasValue || !readNumber(argv[i + 1], 1, 1e15, v) || v != std::floor(v))
                return usageError("--nodes must be a whole number from 1");
            settings.nodes = static_cast<int64_t>(v);
            limited = true;
            ++i;
        } else if (a == "--threads") {
            if (!hasValue || !readNumber(argv[i + 1], 1, 256, v) || v != std::floor(v))
                return usageError("--threads must be 1..256");
            settings.threads = static_cast<int>(v);
            ++i;
        } else if (a == "--lines") {
            if (!hasValue || !readNumber(argv[i + 1], 1, 5, v) || v != std::floor(v))
                return usageError("--lines must be 1..5");
            settings.lines = static_cast<int>(v);
            ++i;
        } else if (a == "--from-ply") {
            if (!hasValue || !readNumber(argv[i + 1], 1, GAME_RECORD_LIMIT, v) || v != std::floor(v))
                return usageError("--from-ply must be 1.." + std::to_string(GAME_RECORD_LIMIT));
            settings.fromPly = static_cast<int>(v);
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is one character long, so it passes this test and becomes the input name.
            return usageError("unknown option " + printableText(a));
        } else if (input.empty()) {
            input = a;
        } else {
            return usageError("one game file only (got " + printableText(a) + " too)");
        }
    }
    if (input.empty()) return usageError("no game file given");
    // --depth and --nodes may stand together; only the time conflicts with them.
    if (timed && limited) return usageError("--time and --depth or --nodes exclude each other");
    // No -o is standard output, as "-" is.
    if (!graph.empty() && (out.empty() ? "-" : out) == graph) return usageError("-o and --graph name the same place");

    std::string data, error;
    if (!readInput(input, data, error)) {
        std::fprintf(stderr, "vorn analyse: %s\n", error.c_str());
        return 1;
    }
    const std::string inputName = input == "-" ? "standard input" : printableText(input);
    const std::vector<analyse::GameText> games = analyse::readGames(data);
    std::vector<analyse::GameReport> reports;
    std::vector<std::string> skipped;
    for (const analyse::GameText& g : games) {
        analyse::GameReport r;
        // The report is new for each game, so a failed replay leaves nothing behind for the next
        // one.
        if (analyse::replay(g, r, error)) {
            reports.push_back(std::move(r));
            continue;
        }
        const std::string what = inputName + ":" + std::to_string(g.line) + ": " + gameName(g) + " skipped: " +
                                 printableText(error);
        std::fprintf(stderr, "vorn analyse: %s\n", what.c_str());
        skipped.push_back(what);
    }
    if (reports.empty()) {
        std::fprintf(stderr, "vorn analyse: no game could be read from %s; nothing written\n", inputName.c_str());
        return 1;
    }

    analyse::prepare(settings);
    // The total covers all games, so the time left is that of the whole run.
    int total = 0;
    for (const analyse::GameReport& r : reports) total += analyse::positionsToSearch(settings, r);
    Progress progress(total, limited ? 0.5 : settings.seconds);
    for (size_t g = 0; g < reports.size(); ++g)
        analyse::analyse(settings, reports[g], [&](int done, int positions) {
            // The game number counts the replayed games only: with the first game of the input
            // skipped, its second shows as game 1.
            progress.update(static_cast<int>(g) + 1, static_cast<int>(reports.size()), done, positions);
        });
    progress.end();

    char limit[64];
    // One limit is named, depth before nodes before time; --time 2.5 makes the annotator end in
    // "2.5 s a position".
    if (settings.depth > 0) std::snprintf(limit, sizeof limit, "depth %d", settings.depth);
    else if (settings.nodes > 0) std::snprintf(limit, sizeof limit, "%lld nodes", static_cast<long long>(settings.nodes));
    else std::snprintf(limit, sizeof limit, "%g s", settings.seconds);
    const std::string annotator = std::string("Vorn strong ") + VORN_VERSION + ", " + limit + " a position";
    std::string text;
    if (json) {
        // The JSON text receives the skipped games too; with PGN they are named on standard error
        // alone.
        text = analyse::jsonText(reports, skipped);
    } else {
        for (const analyse::GameReport& r : reports) text += analyse::pgnText(r, annotator);
    }
    // The graph first: its failure then leaves OUT untouched as well.
    if (!graph.empty() && !writeOut(graph, analyse::svgGraph(reports))) return 1;
    if (!writeOut(out, text)) return 1;
    return skipped.empty() ? 0 : 1;
}
