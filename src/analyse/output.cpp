// SPDX-License-Identifier: GPL-3.0-or-later
// The analysis written out: annotated PGN that other readers (and `vorn book build`)
// take, JSON for programs, and an SVG graph for people. The SVG is written by hand: it
// is a few elements, and no plotting library is part of the build.
#include <cmath>
#include <cstdio>

#include "analyse/analyse.h"
#include "text/text.h"

namespace analyse {
namespace {

// The score stays White's whoever is to move; a mate looks like `{[%eval #-2,18]}`.
std::string evalComment(const Score& s) { return "{[%eval " + scoreText(s) + "," + std::to_string(s.depth) + "]}"; }

std::string pgnEscaped(const std::string& t) {
    std::string out;
    for (char c : t) {
        // Inside a PGN string a quote or a backslash needs a backslash before it. Line breaks are
        // dropped so that a tag stays on one line.
        if (c == '"' || c == '\\') out += '\\';
        if (c != '\n' && c != '\r') out += c;
    }
    return out;
}

// Zero takes the plural: "0 mistakes", "1 mistake".
std::string plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Returned as one string, which Wrapped treats as a single token, so the comment is not split over
// lines.
std::string summaryText(const char* who, const SideSummary& s) {
    char average[32];
    std::snprintf(average, sizeof average, "%.0f", s.averageCpLoss);
    return std::string("{") + who + ": " + plural(s.inaccuracies, "inaccuracy", "inaccuracies") + ", " +
           plural(s.mistakes, "mistake", "mistakes") + ", " + plural(s.blunders, "blunder", "blunders") +
           ", average loss " + average + " centipawns over " + plural(s.judged, "move", "moves") + "}";
}

// Move text in lines of at most 79 characters; a token is never broken.
class Wrapped {
public:
    void add(const std::string& token) {
        // The 1 is the space before the token. A token longer than 79 characters, as a summary or
        // a long variation can be, gets a line to itself and runs past the limit; the test for an
        // empty line avoids a blank one before it.
        if (!line_.empty() && line_.size() + 1 + token.size() > 79) {
            text_ += line_ + "\n";
            line_.clear();
        }
        line_ += (line_.empty() ? "" : " ") + token;
    }
    // Adds the unfinished line without clearing it, so it is meant to be called once, after the
    // last add().
    std::string finish() { return text_ + line_ + "\n"; }

private:
    std::string text_, line_;
};

// The move number before the move of game ply `index` (0-based): "12." for White,
// "12..." for Black where the reader needs one.
std::string numberOf(const GameReport& r, size_t index, bool blackNeedsOne) {
    // Counts plies as if White had begun, so a game that Black starts is shifted by one. With
    // first move number 12 and Black to start, index 0 gives "12..." and index 1 gives "13.".
    const size_t counted = index + (r.blackStarts ? 1 : 0);
    const std::string n = std::to_string(r.firstMoveNumber + static_cast<int>(counted / 2));
    if (counted % 2 == 0) return n + ".";
    // An empty string means that no number is wanted, and callers must then leave out the space or
    // token too.
    return blackNeedsOne ? n + "..." : "";
}

// "(12... Hd5 {[%eval 0.30,14]} 13. e4 Qd6)": the engine's line from ply `index`.
std::string variation(const GameReport& r, size_t index, const EngineLine& line) {
    std::string out = "(";
    for (size_t k = 0; k < line.san.size(); ++k) {
        // `index` is the ply of the move being replaced, so the numbers run on from there. The
        // first move is always numbered, since a bracket opens before it; later Black moves follow
        // White's directly and need none.
        const std::string number = numberOf(r, index + k, k == 0);
        if (!number.empty()) out += number + " ";
        out += line.san[k];
        // The line has one score, which is written after its first move.
        if (k == 0) out += " " + evalComment(line.score);
        if (k + 1 < line.san.size()) out += " ";
    }
    return out + ")";
}

std::string jsonScore(const Score& s) {
    // The sign alone tells who mates. It is written even for 0 moves, where Black's mate gives -0,
    // which JSON accepts.
    if (s.mate)
        return std::string("{\"mate\":") + (s.whiteMates ? "" : "-") + std::to_string(s.moves) +
               ",\"depth\":" + std::to_string(s.depth) + "}";
    return "{\"cp\":" + std::to_string(s.cp) + ",\"depth\":" + std::to_string(s.depth) + "}";
}

std::string jsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += text::jsonQuoted(items[i]);
    }
    return out + "]";
}

std::string jsonSide(const SideSummary& s) {
    char average[32];
    std::snprintf(average, sizeof average, "%.1f", s.averageCpLoss);
    return "{\"inaccuracies\":" + std::to_string(s.inaccuracies) + ",\"mistakes\":" + std::to_string(s.mistakes) +
           ",\"blunders\":" + std::to_string(s.blunders) + ",\"moves\":" + std::to_string(s.judged) +
           ",\"averageLoss\":" + average + "}";
}

std::string xmlEscaped(const std::string& t) {
    std::string out;
    for (unsigned char c : t) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control bytes are not allowed in XML 1.0; bytes of a broken UTF-8 text stay
                // out too, so the picture always parses.
                if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
                else if (c >= 0x80) out += '?';
        }
    }
    return out;
}

}  // namespace

std::string pgnText(const GameReport& r, const std::string& annotator) {
    std::string out;
    for (const auto& [name, value] : r.game.tags) {
        if (name == "Annotator") continue;  // this analysis is the annotation now
        out += "[" + name + " \"" + pgnEscaped(value) + "\"]\n";
    }
    out += "[Annotator \"" + pgnEscaped(annotator) + "\"]\n";
    // The blank line separates the tags from the moves.
    out += "\n";

    Wrapped text;
    // An index from 0, while `ply` counts from 1. When nothing was judged it is the game's length,
    // so the loop below finds no report for any move.
    const size_t firstJudged = r.moves.empty() ? r.san.size() : static_cast<size_t>(r.moves.front().ply - 1);
    bool blackNeedsNumber = true;
    for (size_t i = 0; i < r.san.size(); ++i) {
        // Relies on the judged moves being consecutive plies: if the first has ply 21, the move at
        // index 20 takes `moves[0]` and index 21 takes `moves[1]`.
        const MoveReport* m = i >= firstJudged && i - firstJudged < r.moves.size() ? &r.moves[i - firstJudged] : nullptr;
        // The evaluation before a move is written only here, because for later moves it is the one
        // already written after the previous move.
        if (m && i == firstJudged) {
            text.add(evalComment(m->before));
            // After a comment Black's move needs its number again. The same holds after each
            // judged move below, and at the start of a game that Black begins.
            blackNeedsNumber = true;
        }
        const std::string number = numberOf(r, i, blackNeedsNumber);
        if (!number.empty()) text.add(number);
        text.add(r.san[i] + (m ? nagText(m->nag) : ""));
        blackNeedsNumber = false;
        if (!m) continue;
        text.add(evalComment(m->after));
        blackNeedsNumber = true;
        // Unmarked moves show their evaluation but no variations.
        if (m->nag == Nag::None) continue;
        // A line that starts with the move played is skipped, as the game itself already shows
        // that move.
        for (const EngineLine& line : m->lines)
            if (!line.uci.empty() && line.uci[0] != m->uci) text.add(variation(r, i, line));
    }
    if (!r.moves.empty()) {
        text.add(summaryText("White", r.side[WHITE]));
        text.add(summaryText("Black", r.side[BLACK]));
    }
    // The result comes last, as it ends the game in PGN.
    text.add(r.game.result);
    // The extra line break leaves a blank line after the game, so several games can be written one
    // after another.
    return out + text.finish() + "\n";
}

std::string jsonText(const std::vector<GameReport>& reports, const std::vector<std::string>& skipped) {
    std::string out = "{\"games\":[";
    for (size_t g = 0; g < reports.size(); ++g) {
        const GameReport& r = reports[g];
        out += g ? ",\n" : "\n";
        out += "{\"game\":" + std::to_string(r.game.number) + ",\"line\":" + std::to_string(r.game.line) + ",\"tags\":{";
        for (size_t i = 0; i < r.game.tags.size(); ++i) {
            if (i) out += ',';
            out += text::jsonQuoted(r.game.tags[i].first) + ":" + text::jsonQuoted(r.game.tags[i].second);
        }
        out += "},\"fen\":" + text::jsonQuoted(r.fen) + ",\"san\":" + jsonList(r.san) + ",\"result\":" + text::jsonQuoted(r.game.result);
        out += ",\"moves\":[";
        // `san` above holds the whole game, while this list has just the judged moves; the two are
        // joined by `ply`, whose move is `san[ply - 1]`.
        for (size_t i = 0; i < r.moves.size(); ++i) {
            const MoveReport& m = r.moves[i];
            out += i ? ",\n" : "\n";
            out += "{\"ply\":" + std::to_string(m.ply) + ",\"san\":" + text::jsonQuoted(m.san) + ",\"uci\":" + text::jsonQuoted(m.uci) +
                   ",\"before\":" + jsonScore(m.before) + ",\"after\":" + jsonScore(m.after);
            char lost[32];
            std::snprintf(lost, sizeof lost, "%.3f", m.lost);
            // An unmarked move gets a bare null, not a quoted string.
            out += std::string(",\"nag\":") + (m.nag == Nag::None ? "null" : text::jsonQuoted(nagText(m.nag))) +
                   ",\"lost\":" + lost + ",\"cpLost\":" + std::to_string(m.cpLost) +
                   ",\"engineChoice\":" + (m.engineChoice ? "true" : "false") + ",\"lines\":[";
            for (size_t k = 0; k < m.lines.size(); ++k) {
                if (k) out += ',';
                out += "{\"score\":" + jsonScore(m.lines[k].score) + ",\"san\":" + jsonList(m.lines[k].san) +
                       ",\"uci\":" + jsonList(m.lines[k].uci) + "}";
            }
            out += "]}";
        }
        out += "],\"summary\":{\"white\":" + jsonSide(r.side[WHITE]) + ",\"black\":" + jsonSide(r.side[BLACK]) + "}}";
    }
    out += "],\n\"skipped\":" + jsonList(skipped) + "}\n";
    return out;
}

std::string svgGraph(const std::vector<GameReport>& reports) {
    constexpr int WIDTH = 720, PANEL = 220, PLOT = 160, LEFT = 40, RIGHT = 10, TOP = 30;
    // With no games the picture keeps the height of one panel instead of 0.
    const int height = PANEL * static_cast<int>(std::max<size_t>(reports.size(), 1));
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(WIDTH) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(WIDTH) + " " +
                      std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    // Holds only fixed markup and numbers. Titles and labels, whose length depends on the game
    // file, are appended to `out` directly.
    char buf[256];
    for (size_t g = 0; g < reports.size(); ++g) {
        const GameReport& r = reports[g];
        // The top edge of this game's plot; the title sits 10 above it. The second game's plot
        // runs from 220 + 30 = 250 to 410.
        const int top = static_cast<int>(g) * PANEL + TOP;
        const int plotWidth = WIDTH - LEFT - RIGHT;
        std::string title = "Game " + std::to_string(r.game.number);
        const std::string white = r.game.tag("White"), black = r.game.tag("Black");
        if (!white.empty() || !black.empty())
            title += ": " + (white.empty() ? "?" : white) + " - " + (black.empty() ? "?" : black);
        title += " (" + r.game.result + ")";
        out += "<g class=\"game\">\n<text x=\"" + std::to_string(LEFT) + "\" y=\"" + std::to_string(top - 10) + "\">" +
               xmlEscaped(title) + "</text>\n";
        // White's winning chances run from the bottom (Black wins) to the top.
        std::snprintf(buf, sizeof buf,
                      "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#333\"/>\n"
                      "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#eee\"/>\n"
                      "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#888\"/>\n",
                      LEFT, top, plotWidth, PLOT, LEFT, top, plotWidth, PLOT / 2, LEFT, top + PLOT / 2,
                      LEFT + plotWidth, top + PLOT / 2);
        out += buf;
        std::snprintf(buf, sizeof buf,
                      "<text x=\"4\" y=\"%d\">White</text>\n<text x=\"4\" y=\"%d\">Black</text>\n", top + 12,
                      top + PLOT - 2);
        out += buf;
        const size_t n = r.moves.size();
        // The first move lies on the left edge and the last on the right: three moves give 40, 375
        // and 710. A single move goes to the middle, which also avoids dividing by n - 1 = 0.
        auto x = [&](size_t i) { return LEFT + (n > 1 ? static_cast<double>(i) * plotWidth / (n - 1) : plotWidth / 2.0); };
        // Chances of 1, 0 and -1 land 0, 80 and 160 below the top, as y grows downward in SVG.
        auto y = [&](const Score& s) { return top + (1 - winChances(s)) / 2 * PLOT; };
        if (n > 0) {
            out += "<polyline fill=\"none\" stroke=\"#1565c0\" stroke-width=\"2\" points=\"";
            for (size_t i = 0; i < n; ++i) {
                std::snprintf(buf, sizeof buf, "%s%.1f,%.1f", i ? " " : "", x(i), y(r.moves[i].after));
                out += buf;
            }
            out += "\"/>\n";
        }
        // The dots come after the curve so that they are drawn on top of it.
        for (size_t i = 0; i < n; ++i) {
            const MoveReport& m = r.moves[i];
            const char* colour = m.nag == Nag::Blunder ? "#d32f2f" : m.nag == Nag::Mistake ? "#ef6c00"
                                 : m.nag == Nag::Inaccuracy ? "#f9a825" : "#1565c0";
            // The same counting as in numberOf(), but Black's moves always get a number because
            // each label stands alone: ply 24 of an ordinary game reads "12... ".
            const size_t counted = static_cast<size_t>(m.ply - 1) + (r.blackStarts ? 1 : 0);
            const std::string label = std::to_string(r.firstMoveNumber + static_cast<int>(counted / 2)) +
                                      (counted % 2 ? "... " : ". ") + m.san + nagText(m.nag) + " " + scoreText(m.after);
            std::snprintf(buf, sizeof buf, "<circle class=\"move\" cx=\"%.1f\" cy=\"%.1f\" r=\"%d\" fill=\"%s\">",
                          x(i), y(m.after), m.nag == Nag::None ? 2 : 4, colour);
            out += buf;
            // A title inside the circle is what viewers show as its tooltip, so the circle is
            // closed only after it.
            out += "<title>" + xmlEscaped(label) + "</title></circle>\n";
        }
        out += "</g>\n";
    }
    return out + "</svg>\n";
}

}  // namespace analyse
