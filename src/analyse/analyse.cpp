// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the games, replaying them on the one global position, searching each position
// with the strong engine and judging the moves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analyse/analyse.h"
#include "notation/notation.h"
#include "strong/strong.h"

namespace analyse {

// ---------------------------------------------------------------------------------
// Scores and marks
// ---------------------------------------------------------------------------------

double winChances(const Score& s) {
    // A mate score leaves cp at 0, which the curve below would read as a level position, so mates
    // go straight to the ends of the scale.
    if (s.mate) return s.whiteMates ? 1.0 : -1.0;
    // The curve that maps centipawns to the share of games won that is common among
    // analysis tools: +1 pawn is about 60 % for the side ahead.
    return 2.0 / (1.0 + std::exp(-0.00368208 * s.cp)) - 1.0;
}

// Any mate counts as 1000 whatever its length, so slipping from mate in 3 to mate in 8 costs
// nothing, and neither does a drop from +1500 to +1100.
int cappedCp(const Score& s) {
    if (s.mate) return s.whiteMates ? 1000 : -1000;
    return std::clamp(s.cp, -1000, 1000);
}

std::string scoreText(const Score& s) {
    char text[32];
    if (s.mate) {
        // With 0 moves the sign still tells who mated: "#0" for White, "#-0" for Black.
        std::snprintf(text, sizeof text, "#%s%d", s.whiteMates ? "" : "-", s.moves);
    } else {
        const int a = std::abs(s.cp);
        // The sign is printed apart from the digits because integer division would lose it: -35
        // gives 0 pawns and 35 hundredths, and must read "-0.35".
        std::snprintf(text, sizeof text, "%s%d.%02d", s.cp < 0 ? "-" : "", a / 100, a % 100);
    }
    return text;
}

Nag judge(double lost) {
    // The highest threshold is tested first. Going from +100 to 0 centipawns loses about 0.18 and
    // is an inaccuracy; from +100 to -100 it loses about 0.36 and is a blunder.
    if (lost >= 0.3) return Nag::Blunder;
    if (lost >= 0.2) return Nag::Mistake;
    if (lost >= 0.1) return Nag::Inaccuracy;
    return Nag::None;
}

const char* nagText(Nag n) {
    switch (n) {
        case Nag::Inaccuracy: return "?!";
        case Nag::Mistake: return "?";
        case Nag::Blunder: return "??";
        case Nag::None: break;
    }
    return "";
}

// ---------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------

std::string GameText::tag(const std::string& name) const {
    // The loop does not stop at a match, so the last of several tags with the same name wins. A
    // missing tag and an empty one both give an empty string.
    std::string value;
    for (const auto& [n, v] : tags)
        if (n == name) value = v;
    return value;
}

namespace {

// Gathers what the reader reports. Tags, moves and the result go to the game added last, so
// beginGame() has to come before them.
struct Collector : GameSink {
    void beginGame(long line) override {
        games.emplace_back();
        games.back().line = line;
        games.back().number = static_cast<int>(games.size());
    }
    void tag(std::string_view name, std::string_view value) override {
        games.back().tags.emplace_back(std::string(name), std::string(value));
    }
    void move(std::string_view text) override { games.back().moves.emplace_back(text); }
    void endGame(GameResult r) override {
        // Indexed by the value of GameResult, so the order here must follow that enum.
        static const char* names[] = {"*", "1-0", "0-1", "1/2-1/2"};
        GameText& g = games.back();
        g.result = names[static_cast<int>(r)];
        // Without a known result from the reader, the Result tag decides, but only if it holds one
        // of the three finished results.
        if (r == GameResult::Unknown) {
            const std::string t = g.tag("Result");
            if (t == "1-0" || t == "0-1" || t == "1/2-1/2") g.result = t;
        }
    }
    std::vector<GameText> games;
};

}  // namespace

std::vector<GameText> readGames(const std::string& data) {
    Collector c;
    {
        GameFileReader reader(c);
        reader.feed(data.data(), data.size());
        reader.finish();
    }
    // A member is not moved out by a plain return, so without std::move the whole list would be
    // copied.
    return std::move(c.games);
}

bool replay(const GameText& game, GameReport& report, std::string& error) {
    // These tables are filled here as well as in prepare(), so a game can be checked before or
    // without that call.
    fillCastleMask();
    fillSquareDistance();
    // `game` must not be `report.game`, since this reset would empty it before it is copied.
    // analyse() passes a second report for that reason.
    report = GameReport{};
    report.game = game;
    const std::string fen = game.tag("FEN");
    // A FEN counts even when the SetUp tag is missing; only an explicit "0" turns it off.
    const bool setUp = !fen.empty() && game.tag("SetUp") != "0";
    pos.side = WHITE;  // what a FEN without a side to move leaves in place
    if (!parseFen(setUp ? fen.c_str() : START_FEN, false)) {
        error = "FEN \"" + fen + "\": position refused";
        return false;
    }
    settleGamePly();
    if (setUp) {
        report.fen = fen;
        report.firstMoveNumber = fullMoveNumberOf(fen);
    }
    report.blackStarts = pos.side == BLACK;
    for (const std::string& text : game.moves) {
        // Listed before the move is played, because sanOf() below needs the legal moves of the
        // position the move starts from.
        const std::vector<Move> legal = legalMoves();
        Move m = 0;
        const MoveTextResult r = playGameMove(text, m);
        if (r != MoveTextResult::Played) {
            // `san` holds the moves played so far, so after 12 good moves the message names ply
            // 13. The report keeps those 12.
            error = "ply " + std::to_string(report.san.size() + 1) + " \"" + text + "\": " + moveTextError(r);
            return false;
        }
        // Its SAN is written in the position it is played from.
        pos.ply = 1;
        takeBack();
        settleGamePly();
        report.san.push_back(sanOf(m, legal));
        report.uci.push_back(moveToText(m));
        makeMove(m);
        settleGamePly();
    }
    return true;
}

// ---------------------------------------------------------------------------------
// Searching
// ---------------------------------------------------------------------------------

namespace {

// The lines of the deepest iteration that the search reported whole.
struct Lines {
    strong::PvLine line[strong::MAX_MULTIPV];
    int depth[strong::MAX_MULTIPV];
};
// collect() has no parameter for a context, so the lines pass through this shared object.
// searchHere() clears the depths before a search and reads the lines after it, which allows one
// search at a time.
Lines collected;

void collect(int depth, int, int index, const strong::PvLine& pv) {
    // Scores that are only an upper or lower bound are left out. A deeper iteration overwrites the
    // same slot, and the stored depth tells which iteration it came from.
    if (index < 0 || index >= strong::MAX_MULTIPV || pv.bound != strong::BOUND_EXACT) return;
    collected.line[index] = pv;
    collected.depth[index] = depth;
}

// A search score of the side to move as White's.
Score whiteScore(int score, int depth, int side) {
    Score s;
    s.depth = depth;
    const int own = side == WHITE ? score : -score;
    if (strong::isMateScore(score)) {
        s.mate = true;
        s.whiteMates = own > 0;
        // The distance to mate is counted in plies and turned into moves, rounding up: with Black
        // to move and a score of MATE_SCORE - 3, the 3 plies become 2 moves and the text "#-2".
        const int plies = strong::MATE_SCORE - std::abs(score);
        s.moves = (plies + 1) / 2;
    } else {
        s.cp = own;
    }
    return s;
}

struct Searched {
    Score score;
    Move best = 0;
    std::vector<EngineLine> lines;
};

EngineLine lineOf(const strong::PvLine& pv, int depth) {
    EngineLine e;
    // Must be taken before any move of the line is played, as each one changes `pos.side`.
    e.score = whiteScore(pv.score, depth, pos.side);
    // The line is played out on the board for its SAN, and taken back.
    int played = 0;
    const int shown = std::min(pv.length, 12);
    for (; played < shown; ++played) {
        const std::vector<Move> legal = legalMoves();
        const Move m = pv.moves[played];
        // The line ends at its first move that is not legal here; the moves before it are kept.
        // `played` counts just those, so the loop below restores the board in either case.
        if (std::find(legal.begin(), legal.end(), m) == legal.end()) break;
        e.san.push_back(sanOf(m, legal));
        e.uci.push_back(moveToText(m));
        makeMove(m);
    }
    for (int i = 0; i < played; ++i) takeBack();
    settleGamePly();
    return e;
}

Searched searchHere(const Settings& settings) {
    Searched out;
    settleGamePly();
    // Mate and stalemate are scored without a search and have no lines. In check, the side to move
    // has lost, with 0 moves to mate; otherwise the score stays at 0 centipawns.
    if (!strong::hasLegalMove()) {
        out.score.depth = 0;
        if (inCheck(pos.side)) {
            out.score.mate = true;
            out.score.whiteMates = pos.side == BLACK;
        }
        return out;
    }
    strong::Limits limits;
    if (settings.depth > 0) limits.depth = settings.depth;
    if (settings.nodes > 0) limits.nodes = settings.nodes;
    // Time limits the search only when neither depth nor nodes is set; those two may apply
    // together.
    if (settings.depth <= 0 && settings.nodes <= 0) limits.movetime = settings.seconds * 1000.0;
    strong::options.multiPv = std::clamp(settings.lines, 1, 5);
    // A position with fewer moves than lines leaves slots unwritten. Without this reset they could
    // pass off lines of the previous position as this one's.
    std::memset(collected.depth, 0, sizeof collected.depth);
    strong::state.start = strong::io::now();
    strong::state.budget = strong::timeBudget(limits, pos.side, 0, 0);
    strong::state.pondering = false;
    strong::Reporter reporter;
    reporter.line = collect;
    const strong::SearchResult r = strong::think(limits, reporter);
    out.best = r.best;
    out.score = whiteScore(r.score, r.depth, pos.side);
    for (int k = 0; k < strong::options.multiPv; ++k) {
        // Stops at the first slot that the final depth did not fill, so the lines shown share one
        // depth and run from the best without a gap.
        if (collected.depth[k] != r.depth || collected.line[k].length == 0) break;
        out.lines.push_back(lineOf(collected.line[k], r.depth));
    }
    // When no whole line was collected, the best move alone serves as the line, so analyse() still
    // has a move to compare with the one played.
    if (out.lines.empty() && r.best) {
        strong::PvLine only;
        only.score = r.score;
        only.length = 1;
        only.moves[0] = r.best;
        out.lines.push_back(lineOf(only, r.depth));
    }
    return out;
}

// Turns the 1-based ply into an index. A `fromPly` past the end gives the game's length: the final
// position is searched and no move is judged.
int firstSearched(const Settings& settings, const GameReport& report) {
    return std::clamp(settings.fromPly - 1, 0, static_cast<int>(report.san.size()));
}

}  // namespace

void prepare(const Settings& settings) {
    fillCastleMask();
    fillSquareDistance();
    if (!strong::ttResize(settings.hashMb)) strong::ttResize(strong::DEFAULT_HASH_MB);
    strong::options.skill = 20;
    strong::options.ownBook = false;
    strong::setThreads(std::clamp(settings.threads, 1, strong::maxThreads()));
}

int positionsToSearch(const Settings& settings, const GameReport& report) {
    // One more than the moves judged, for the final position: 80 plies from ply 21 give 80 - 20 +
    // 1 = 61.
    return static_cast<int>(report.san.size()) - firstSearched(settings, report) + 1;
}

void analyse(const Settings& settings, GameReport& report, const std::function<void(int done, int total)>& searched) {
    const int first = firstSearched(settings, report);
    const int total = positionsToSearch(settings, report);
    std::string error;
    GameReport replayed;
    // Run for its effect on the global position, which ends up after the last move; `replayed`
    // itself is not used.
    replay(report.game, replayed, error);  // the game was checked: this cannot fail now
    // Back to the first position searched, keeping the moves before it in the record.
    for (size_t i = report.san.size(); i > static_cast<size_t>(first); --i) {
        pos.ply = 1;
        takeBack();
    }
    settleGamePly();
    strong::newGame();

    // Each position is searched once: the result after one move becomes the result before the
    // next.
    Searched before = searchHere(settings);
    searched(1, total);
    report.moves.clear();
    for (size_t ply = static_cast<size_t>(first); ply < report.san.size(); ++ply) {
        Move m = 0;
        playGameMove(report.uci[ply], m);
        const Searched after = searchHere(settings);
        searched(static_cast<int>(ply) - first + 2, total);

        MoveReport mr;
        mr.ply = static_cast<int>(ply) + 1;
        mr.san = report.san[ply];
        mr.uci = report.uci[ply];
        mr.before = before.score;
        mr.after = after.score;
        mr.lines = before.lines;
        mr.engineChoice = !before.lines.empty() && !before.lines[0].uci.empty() && before.lines[0].uci[0] == mr.uci;
        // The mover's side: White's chances, or Black's.
        const bool white = pos.side == BLACK;  // the move has been played
        const double sign = white ? 1.0 : -1.0;
        // The engine's own choice loses nothing, even if the search after it comes out lower, so
        // differences between two searches are not blamed on the player.
        if (!mr.engineChoice) {
            // The sign turns White's chances into the mover's. If Black's move takes the score
            // from 0 to +100, that is -1 * (0 - 0.18) = 0.18 lost. A move that scores better than
            // expected counts as 0.
            mr.lost = std::max(0.0, sign * (winChances(mr.before) - winChances(mr.after)));
            mr.cpLost = std::max(0, static_cast<int>(sign) * (cappedCp(mr.before) - cappedCp(mr.after)));
            mr.nag = judge(mr.lost);
        }
        SideSummary& s = report.side[white ? WHITE : BLACK];
        s.inaccuracies += mr.nag == Nag::Inaccuracy;
        s.mistakes += mr.nag == Nag::Mistake;
        s.blunders += mr.nag == Nag::Blunder;
        s.averageCpLoss += mr.cpLost;  // summed here, divided below
        ++s.judged;
        // `mr` is moved from here, so the summary above has to read it first.
        report.moves.push_back(std::move(mr));
        before = after;
    }
    // A side without judged moves keeps an average of 0 instead of dividing by zero.
    for (SideSummary& s : report.side)
        if (s.judged) s.averageCpLoss /= s.judged;
}

}  // namespace analyse
