// SPDX-License-Identifier: GPL-3.0-or-later
// Tuning the strong evaluation by Texel's method.
//
//     vorn_tune extract OUT GAMES.pgn...   quiet positions of finished games: "FEN;result"
//     vorn_tune fit DATA FROM TO [ITERATIONS [THREADS [HELD_EVERY [LAMBDA]]]]
//
// extract keeps a position when its side to move is not in check and the game's next
// move neither captures, promotes nor checks, from the tenth ply on (the openings are
// random). fit reads the weights FROM (a parameter file), fits K, descends on the
// error of the training positions, reports the held-out ones (every HELD_EVERY-th block of
// 1000 lines, default 10) and writes the rounded weights to TO. LAMBDA (default 1e-7)
// pulls every weight toward its value in FROM.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "notation/notation.h"
#include "strongeval/strongeval.h"

namespace {

// Turns finished games into labelled quiet positions and fits the strong evaluation's weights to
// them, as two separate commands. For extract, GameFileReader calls the sink with the tags and
// moves of a game, and the sink replays the game on the global position once its result is known.
// For fit, the samples are split into training and held-out sets, K is fitted once, and the
// weights then descend in steps with both errors printed. The lookup tables filled in main have to
// be ready before either command runs.
class QuietPositions : public GameSink {
public:
    explicit QuietPositions(std::string& out) : out_(out) {}
    long games = 0, positions = 0;

    void beginGame(long) override {
        // One sink serves all games and files, so a FEN or move left from the previous game would
        // spoil the next replay.
        fen_.clear();
        moves_.clear();
    }
    void tag(std::string_view name, std::string_view value) override {
        if (name == "FEN") fen_ = value;
    }
    void move(std::string_view text) override { moves_.emplace_back(text); }
    void endGame(GameResult result) override {
        const char* res = result == GameResult::WhiteWins   ? "1-0"
                          : result == GameResult::BlackWins ? "0-1"
                          : result == GameResult::Draw      ? "1/2-1/2"
                                                            : nullptr;
        // A game without a decided result has no label and is skipped before it is counted.
        if (!res || !parseFen(fen_.empty() ? START_FEN : fen_.c_str(), false)) return;
        ++games;
        for (size_t i = 0; i < moves_.size(); ++i) {
            // The check and the FEN belong to the position before the move, so both are taken
            // before playGameMove changes it.
            const bool checked = inCheck(pos.side);
            const std::string fen = writeFen();
            Move m = 0;
            // An unreadable or illegal move ends the replay, but the positions already gathered
            // from this game stay.
            if (playGameMove(moves_[i], m) != MoveTextResult::Played) break;
            settleGamePly();
            // pos.side is now the opponent, so this second inCheck tells whether the move gave
            // check.
            const bool quiet = !checked && !(m & (MF_CAPTURE | MF_PROMOTE)) && !inCheck(pos.side);
            // i counts from 0, so the first position that can be kept has ten plies behind it; a
            // list of 12 moves gives at most two, at i = 10 and 11.
            if (quiet && i >= 10) {
                out_ += fen + ";" + res + "\n";
                ++positions;
            }
        }
    }

private:
    std::string& out_;
    std::string fen_;
    std::vector<std::string> moves_;
};

int extract(int argc, char** argv) {
    std::string out;
    QuietPositions sink(out);
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        GameFileReader reader(sink);
        // The last read usually falls short and fails, yet gcount still holds its bytes: a file of
        // 100000 bytes arrives as 65536 and then 34464.
        char buffer[1 << 16];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) reader.feed(buffer, static_cast<size_t>(in.gcount()));
        reader.finish();
    }
    // The data goes to a temporary name and is renamed when complete, so a failed write does not
    // leave a partial OUT.
    const std::string temp = std::string(argv[2]) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    const bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose writes out what is still buffered, so a full disk may show up only here.
    if (f && std::fclose(f) != 0) return 1;
    if (!ok || std::rename(temp.c_str(), argv[2]) != 0) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("games %ld, quiet positions %ld\n", sink.games, sink.positions);
    return 0;
}

int fit(int argc, char** argv) {
    using namespace strongeval;
    const int iterations = argc > 5 ? std::atoi(argv[5]) : 400;
    const int threads = argc > 6 ? std::atoi(argv[6]) : 4;
    const int heldEvery = argc > 7 ? std::atoi(argv[7]) : 10;
    const double lambda = argc > 8 ? std::atof(argv[8]) : 1e-7;
    Params start;
    if (!readParams(argv[3], start)) {
        std::fprintf(stderr, "cannot read the parameter file %s\n", argv[3]);
        return 1;
    }
    setParams(start);
    TuneSet train, held;
    if (loadSamples(argv[2], heldEvery, train, held) < 0) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    std::printf("positions: %zu training, %zu held out\n", train.samples.size(), held.samples.size());
    std::vector<double> w = toWeights(start);
    // A copy, because descend moves w while the pull of lambda must keep pointing at the starting
    // weights.
    const std::vector<double> anchor = w;
    // K is fitted once, on the training set, and stays fixed, so the errors printed before, during
    // and after can be compared.
    const double k = fitK(train, w, threads);
    std::printf("K %.4f\n", k);
    std::printf("before: training %.6f, held out %.6f\n", meanError(train, w, k, threads),
                meanError(held, w, k, threads));
    const auto t0 = std::chrono::steady_clock::now();
    for (int done = 0; done < iterations;) {
        // 250 iterations run as 100, 100 and 50, with a report after each; 0 iterations skip the
        // loop and just write the starting weights back through the rounding.
        const int step = std::min(100, iterations - done);
        descend(train, w, anchor, k, step, 1.0, lambda, threads);
        done += step;
        std::printf("%5d steps: training %.6f, held out %.6f\n", done, meanError(train, w, k, threads),
                    meanError(held, w, k, threads));
        std::fflush(stdout);
    }
    const Params tuned = fromWeights(w);
    // Going through Params and back measures the weights as they will be written, not the finer
    // values the descent reached.
    const std::vector<double> rounded = toWeights(tuned);
    std::printf("after (rounded): training %.6f, held out %.6f (%.1f s)\n", meanError(train, rounded, k, threads),
                meanError(held, rounded, k, threads),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    // to_string gives six decimals and substr cuts without rounding: 1.234567 is noted as 1.2345,
    // while the printed K reads 1.2346.
    const std::string note = "Fitted by vorn_tune on " + std::to_string(train.samples.size()) + " positions, K " +
                             std::to_string(k).substr(0, 6) + ".";
    if (!writeParams(argv[4], tuned, note)) {
        std::fprintf(stderr, "cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fillCastleMask();
    fillSquareDistance();
    // The counts cover the required arguments of each command. The exit status is 2 for a wrong
    // call and 1 when a file cannot be read or written.
    if (argc >= 3 && std::strcmp(argv[1], "extract") == 0) return extract(argc, argv);
    if (argc >= 5 && std::strcmp(argv[1], "fit") == 0) return fit(argc, argv);
    std::fputs("usage: vorn_tune extract OUT GAMES.pgn...\n"
               "       vorn_tune fit DATA FROM TO [ITERATIONS [THREADS [HELD_EVERY [LAMBDA]]]]\n",
               stderr);
    return 2;
}
