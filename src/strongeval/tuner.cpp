// SPDX-License-Identifier: GPL-3.0-or-later
// Texel's method on the linear form of the strong evaluation: every position is reduced
// once to its term counts and phase, so that the error under any weights is a sum over
// a few dozen entries per position, with no board in sight. The sums are split over
// threads, each over its own slice of the positions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "board/board.h"
#include "notation/notation.h"
#include "strongeval/strongeval.h"

namespace strongeval {

namespace {

// Turns a file of positions with results into fitted weights. loadSamples() sets up each line on
// the global board, and addSample() stores the nonzero counts of its trace in one shared entry
// list, where each Sample owns a consecutive run. fitK() and descend() then work on that list
// alone, through sampleScore() and parallel(), with the weights held as a flat vector of opening
// and endgame values in turn. toWeights() and fromWeights() convert to and from the integer table,
// which writeParams() and readParams() keep on disk.
struct Group {
    int first;
    int size;
    const char* name;
};
// The groups of the table in order; a group of one entry has no index in its name.
constexpr Group groups[] = {
    {OUTPOST, 32, "outpost"},
    {OUTPOST_EXPOSED, 1, "outpost_exposed"},
    {RIDER_LEAPS, 1, "rider_leaps"},
    {RIDER_REACH, 1, "rider_reach"},
    {RIDER_HITS, 1, "rider_hits"},
    {RIDER_PAIR, 1, "rider_pair"},
    {BISHOP_MOBILITY, 1, "bishop_mobility"},
    {ROOK_MOBILITY, 1, "rook_mobility"},
    {QUEEN_MOBILITY, 1, "queen_mobility"},
    {ROOK_TRAPPED, 1, "rook_trapped"},
    {ROOK_SEMI_OPEN, 1, "rook_semi_open"},
    {ROOK_OPEN, 1, "rook_open"},
    {ROOK_NEAR_KING, 1, "rook_near_king"},
    {ROOK_KING_FILE, 1, "rook_king_file"},
    {ROOK_SEVENTH, 1, "rook_seventh"},
    {QUEEN_SEVENTH, 1, "queen_seventh"},
    {DOUBLED, 1, "doubled"},
    {BACKWARD, 1, "backward"},
    {ISOLATED, 1, "isolated"},
    {WEAK_OPEN, 1, "weak_open"},
    {WEAK_OPEN_ISOLATED, 1, "weak_open_isolated"},
    {PASSED, 8, "passed"},
    {PASSED_BLOCKED, 8, "passed_blocked"},
    {PASSED_SUPPORTED, 8, "passed_supported"},
    {PASSED_OWN_KING, 8, "passed_own_king"},
    {PASSED_ENEMY_KING, 8, "passed_enemy_king"},
    {UNSTOPPABLE, 1, "unstoppable"},
    {SHELTER_RIGHTS, 1, "shelter_rights"},
    {SHELTER_RIGHTS_OWN_OPEN, 1, "shelter_rights_own_open"},
    {SHELTER_RIGHTS_ENEMY_OPEN, 1, "shelter_rights_enemy_open"},
    {SHELTER, 8, "shelter"},
    {STORM, 8, "storm"},
    {STORM_OPEN, 1, "storm_open"},
    {STORM_OPEN_BESIDE, 1, "storm_open_beside"},
    {UNDEVELOPED, 5, "undeveloped"},
    {BLOCKED_CENTRE, 1, "blocked_centre"},
    {BISHOP_PAIR, 1, "bishop_pair"},
    {TEMPO, 1, "tempo"},
};

// The order must match the material entries and the square tables, as paramName() indexes it by
// offset; the king is reached only through the square tables.
const char* const kinds[6] = {"pawn", "nightrider", "bishop", "rook", "queen", "king"};

// Undoes the folding of the square tables: entry 9 is file 9 % 4 = 1 and rank 9 / 4 + 1 = 3, so
// b3.
std::string squareName(int i) { return std::string(1, static_cast<char>('a' + i % 4)) + std::to_string(i / 4 + 1); }

// A score of 0 gives 0.5 whatever k is; with k = 1, a score of 400 gives about 0.73.
double sigmoid(double score, double k) { return 1.0 / (1.0 + std::exp(-score * k / 400.0)); }

// Runs f(begin, end, slot) over `n` items split into `threads` slices, one thread each.
template <typename F>
void parallel(size_t n, int threads, F f) {
    const size_t t = static_cast<size_t>(std::max(1, threads));
    std::vector<std::thread> pool;
    // Neighbouring slices share their bounds, so every item falls in exactly one: 10 items on 3
    // threads give 0-3, 3-6 and 6-10. With more threads than items some slices are empty, but f
    // still runs for them.
    for (size_t i = 0; i < t; ++i) pool.emplace_back(f, n * i / t, n * (i + 1) / t, i);
    // The callers' lambdas capture locals by reference, so all threads must end before this
    // returns.
    for (std::thread& th : pool) th.join();
}

}  // namespace

std::string paramName(int i) {
    if (i < PSQT) return std::string("material.") + kinds[i - MATERIAL];
    // Entry 46 is 41 past PSQT: 41 / 32 = 1 picks the nightrider and 41 % 32 = 9 the square,
    // giving psqt.nightrider.b3.
    if (i < OUTPOST) return std::string("psqt.") + kinds[(i - PSQT) / 32] + "." + squareName((i - PSQT) % 32);
    for (const Group& g : groups) {
        if (i < g.first || i >= g.first + g.size) continue;
        if (g.size == 1) return g.name;
        if (g.size == 32) return std::string(g.name) + "." + squareName(i - g.first);
        // Rank tables count from 1; distance and count tables from 0.
        const bool byRank = g.first == PASSED || g.first == PASSED_BLOCKED || g.first == PASSED_SUPPORTED ||
                            g.first == STORM;
        // The fourth entry of a rank table thus ends in 4, and that of a distance table in 3.
        return std::string(g.name) + "." + std::to_string(i - g.first + (byRank ? 1 : 0));
    }
    return "?";
}

bool addSample(TuneSet& set, float result) {
    Trace t;
    evaluateTraced(t);
    // Leaves before anything is stored, so a rejected position adds no entries to the set.
    if (t.fixed) return false;
    // `first` is taken before the entries are pushed, and the size is counted up as they go in.
    // The counts do not depend on the weights in use, so a sample stays valid while the weights
    // are tuned.
    Sample s{static_cast<uint32_t>(set.entries.size()), 0, static_cast<uint16_t>(t.phase), result};
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (t.count[static_cast<size_t>(i)] != 0) {
            // Terms that cancel out between the two sides have a count of 0 and take no space.
            set.entries.push_back({static_cast<uint16_t>(i), t.count[static_cast<size_t>(i)]});
            ++s.size;
        }
    set.samples.push_back(s);
    return true;
}

long loadSamples(const std::string& path, int heldEvery, TuneSet& train, TuneSet& held) {
    std::ifstream in(path);
    if (!in) return -1;
    std::string line;
    long n = 0;
    while (std::getline(in, line)) {
        ++n;
        // The last semicolon is the separator, and the result after it must match exactly, or the
        // line is passed over.
        const size_t cut = line.rfind(';');
        if (cut == std::string::npos) continue;
        const std::string fen = line.substr(0, cut), res = line.substr(cut + 1);
        float result;
        if (res == "1-0" || res == "1")
            result = 1.0f;
        else if (res == "0-1" || res == "0")
            result = 0.0f;
        else if (res == "1/2-1/2" || res == "0.5")
            result = 0.5f;
        else
            continue;
        // This replaces the current position, which addSample() then evaluates.
        if (!parseFen(fen.c_str(), false)) continue;
        // Held out in blocks of lines, so that few games give positions to both sets.
        addSample(heldEvery > 0 && (n / 1000) % heldEvery == heldEvery - 1 ? held : train, result);
    }
    return n;
}

double sampleScore(const TuneSet& set, const Sample& s, const std::vector<double>& w) {
    double op = 0, eg = 0;
    for (uint32_t k = s.first; k < s.first + s.size; ++k) {
        const Entry& e = set.entries[k];
        op += e.count * w[2u * e.param];
        eg += e.count * w[2u * e.param + 1];
    }
    // Blends in White's view as the evaluator does, but without rounding, so that small changes of
    // a weight still show in the error.
    return (op * (256 - s.phase) + eg * s.phase) / 256.0;
}

double meanError(const TuneSet& set, const std::vector<double>& w, double k, int threads) {
    // An empty set would otherwise divide by zero below.
    if (set.samples.empty()) return 0;
    std::vector<double> part(static_cast<size_t>(std::max(1, threads)), 0.0);
    parallel(set.samples.size(), threads, [&](size_t b, size_t e, size_t slot) {
        double sum = 0;
        for (size_t i = b; i < e; ++i) {
            const Sample& s = set.samples[i];
            const double d = s.result - sigmoid(sampleScore(set, s, w), k);
            sum += d * d;
        }
        // Each thread sums locally and writes only its own slot, so no lock is needed.
        part[slot] = sum;
    });
    double sum = 0;
    for (double p : part) sum += p;
    return sum / static_cast<double>(set.samples.size());
}

double fitK(const TuneSet& set, const std::vector<double>& w, int threads) {
    // The error is smooth and has one minimum in k: narrow a bracket by golden sections.
    double lo = 0.05, hi = 5.0;
    // With this ratio, about 0.618, one inner point of the old bracket is also an inner point of
    // the new one. A round therefore needs only one new meanError(), a full pass over the set.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = meanError(set, w, a, threads), fb = meanError(set, w, b, threads);
    for (int i = 0; i < 40; ++i) {
        // The first points are about 1.94 and 3.11. If 1.94 has the lower error, the bracket
        // becomes 0.05 to 3.11, 1.94 serves as the upper point, and only about 1.22 is computed. A
        // minimum outside the starting bracket leads to its nearer end.
        if (fa < fb) {
            hi = b;
            b = a;
            fb = fa;
            a = hi - g * (hi - lo);
            fa = meanError(set, w, a, threads);
        } else {
            lo = a;
            a = b;
            fa = fb;
            b = lo + g * (hi - lo);
            fb = meanError(set, w, b, threads);
        }
    }
    return (lo + hi) / 2;
}

void descend(const TuneSet& set, std::vector<double>& w, const std::vector<double>& anchor, double k, int iterations,
             double rate, double lambda, int threads) {
    const size_t n = w.size();
    const size_t slots = static_cast<size_t>(std::max(1, threads));
    std::vector<double> m(n, 0.0), v(n, 0.0);
    // One gradient per thread, allocated once for all iterations; each slice zeroes its own before
    // adding.
    std::vector<std::vector<double>> parts(slots, std::vector<double>(n, 0.0));
    const double b1 = 0.9, b2 = 0.999;
    const double count = static_cast<double>(std::max<size_t>(1, set.samples.size()));
    for (int it = 1; it <= iterations; ++it) {
        parallel(set.samples.size(), threads, [&](size_t b, size_t e, size_t slot) {
            std::vector<double>& g = parts[slot];
            std::fill(g.begin(), g.end(), 0.0);
            for (size_t i = b; i < e; ++i) {
                const Sample& s = set.samples[i];
                const double p = sigmoid(sampleScore(set, s, w), k);
                // d/dscore of (r - p)^2, with dp/dscore = p (1 - p) k / 400.
                const double d = -2.0 * (s.result - p) * p * (1 - p) * k / 400.0;
                // The chain rule splits the slope as the blend does: at phase 64, three quarters
                // go to the opening value and one quarter to the endgame value.
                const double dop = d * (256 - s.phase) / 256.0, deg = d * s.phase / 256.0;
                for (uint32_t j = s.first; j < s.first + s.size; ++j) {
                    const Entry& en = set.entries[j];
                    g[2u * en.param] += dop * en.count;
                    g[2u * en.param + 1] += deg * en.count;
                }
            }
        });
        // The averages start at zero and would be too small at first. In iteration 1 the divisors
        // are 0.1 and 0.001, which gives back g and g * g, so the first step is about `rate` long
        // whatever the gradient's size. Counting from 1 keeps both divisors above zero.
        const double c1 = 1 - std::pow(b1, it), c2 = 1 - std::pow(b2, it);
        for (size_t j = 0; j < n; ++j) {
            double g = 0;
            for (const std::vector<double>& part : parts) g += part[j];
            // The pull is added after averaging, so its strength does not depend on the number of
            // samples. `anchor` must be as long as w.
            g = g / count + 2 * lambda * (w[j] - anchor[j]);
            m[j] = b1 * m[j] + (1 - b1) * g;
            v[j] = b2 * v[j] + (1 - b2) * g * g;
            // The weights change only here, after the threads have been joined, so a whole pass
            // sees one set. The small constant keeps a weight with zero gradient from dividing by
            // zero; it simply stays put.
            w[j] -= rate * (m[j] / c1) / (std::sqrt(v[j] / c2) + 1e-12);
        }
    }
}

std::vector<double> toWeights(const Params& p) {
    std::vector<double> w(2 * p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        w[2 * i] = p[i].op;
        w[2 * i + 1] = p[i].eg;
    }
    return w;
}

Params fromWeights(const std::vector<double>& w) {
    Params p{};
    // A vector that is too short leaves the remaining pairs at zero. Halves round away from zero,
    // so 2.5 becomes 3 and -2.5 becomes -3.
    for (size_t i = 0; i < p.size() && 2 * i + 1 < w.size(); ++i)
        p[i] = {static_cast<int>(std::lround(w[2 * i])), static_cast<int>(std::lround(w[2 * i + 1]))};
    return p;
}

bool writeParams(const std::string& path, const Params& p, const std::string& note) {
    std::ostringstream out;
    // `note` continues a comment line, so it must not contain a line break: readParams() would
    // refuse the text after it.
    out << "// SPDX-License-Identifier: GPL-3.0-or-later\n"
        << "// The strong evaluation's weights, {opening, endgame} in centipawns, in the order of\n"
        << "// strongeval::Param. " << note << "\n";
    for (int i = 0; i < NUM_PARAMS; ++i)
        out << "{" << p[static_cast<size_t>(i)].op << ", " << p[static_cast<size_t>(i)].eg << "},  // "
            << paramName(i) << "\n";
    const std::string text = out.str();
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may fail to reach the disk only at closing, so this result counts as much as
    // the write's. The file is closed even after a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        // The target is untouched up to the rename, so a failed write only leaves the temporary
        // file to remove.
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool readParams(const std::string& path, Params& p) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    size_t n = 0;
    Params read{};
    while (std::getline(in, line)) {
        const size_t comment = line.find("//");
        if (comment != std::string::npos) line.resize(comment);
        int op, eg;
        char tail;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        // Three conversions prove that the brace was closed and a comma followed: "{12, -7},"
        // yields 12, -7 and the comma. Without the comma the line is refused.
        if (std::sscanf(line.c_str(), " {%d , %d } %c", &op, &eg, &tail) != 3 || tail != ',') return false;
        // Stops one pair too many before it is stored past the end of the array.
        if (n == read.size()) return false;
        read[n++] = {op, eg};
    }
    if (n != read.size()) return false;
    // `p` is assigned only once the whole file has passed, so the caller keeps its old set on any
    // failure.
    p = read;
    return true;
}

}  // namespace strongeval
