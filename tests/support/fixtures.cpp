// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fixtures.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#ifdef _WIN32
#include <io.h>

#include <filesystem>
#include <random>
#else
#include <unistd.h>
#endif

#include "notation/notation.h"

// Puts the global position pos into a known state for a test, then finds, plays, undoes or prints
// moves on it. A set-up call has to come first, since the helpers work on whatever pos holds. Move
// text goes through parseMove with its output held back by captureStdout, while random games call
// makeMove directly and unwind themselves to the position they began with. A move that is not
// found or is refused becomes a googletest failure, not an exception.
void setUp(const char* fen) {
    fillCastleMask();
    fillSquareDistance();
    // A refused FEN leaves just this function: the calling test runs on unless it checks for the
    // fatal failure itself.
    ASSERT_TRUE(parseFen(fen)) << fen;
}

void setUpIgnoringCheck(const char* fen) {
    fillCastleMask();
    fillSquareDistance();
    ASSERT_TRUE(parseFenIgnoringCheck(fen)) << fen;
}

namespace {
// Every generated move of the side to move, legal or not, in generation order.
std::vector<Move> generatedMoves() {
    // The moves of the current ply lie in pos.moveStack from firstMove[ply] up to, but not
    // including, firstMove[ply + 1]; copying them out keeps the result valid when the stack is
    // filled again.
    generateMoves();
    std::vector<Move> moves;
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) moves.push_back(pos.moveStack[i].move);
    return moves;
}

Move findMove(const std::vector<Move>& moves, const char* text, const char* kind) {
    for (Move m : moves)
        if (std::strcmp(moveToText(m), text) == 0) return m;
    ADD_FAILURE() << "no " << kind << " move " << text;
    return 0;
}
}  // namespace

Move generatedMove(const char* text) { return findMove(generatedMoves(), text, "generated"); }

Move legalMove(const char* text) { return findMove(legalMoves(), text, "legal"); }

void playMoves(const char* moves) {
    std::istringstream words(moves);
    for (std::string move; words >> move;) {
        int promoted = 0;
        int index = -1;
        captureStdout([&] { index = parseMove(move.c_str(), promoted); });
        // Stops at the first refused word, so the moves before it stay played and those after it
        // are not tried.
        ASSERT_GE(index, 0) << "refused: " << move;
    }
}

int randomGame(Lcg& rng, int plies, const std::function<void()>& visit) {
    const int ply = pos.ply;
    int played = 0;
    visit();
    for (; played < plies; ++played) {
        const std::vector<Move> legal = legalMoves();
        // below(0) would take a remainder by zero, so mate and stalemate must end the game before
        // a move is drawn.
        if (legal.empty()) break;
        makeMove(legal[rng.below(static_cast<int>(legal.size()))]);
        pos.ply = ply;
        visit();
    }
    for (int i = 0; i < played; ++i) {
        // Each move was made at the starting ply and then had its ply reset, so the ply is put one
        // higher before each takeBack.
        pos.ply = ply + 1;
        takeBack();
    }
    return played;
}

const std::vector<const char*>& variedPositions() {
    static const std::vector<const char*> fens = {
        "rnbqkbhr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/8/3n4/8/8/8/8/R3K2R w KQkq - 0 1",
        "4k3/1n6/8/8/8/B6R/8/4K2R w K - 0 1",
    };
    return fens;
}

namespace {

// On Windows tmpfile() names its files by a sequence that test programs running side by
// side share, so that one of them finds its name taken; there the file gets a random
// name in the temporary folder instead, and goes when it is closed.
std::FILE* scratchFile() {
#ifdef _WIN32
    std::random_device random;
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("vorn-capture-" + std::to_string(random()) + "-" + std::to_string(random()));
    return _wfopen(path.c_str(), L"w+bD");
#else
    return std::tmpfile();
#endif
}

}  // namespace

std::string captureStdout(const std::function<void()>& f) {
    // Text buffered before the call must leave for the real output now, or it would end up in the
    // sink.
    std::fflush(stdout);
    std::FILE* sink = scratchFile();
    const int saved = sink ? dup(fileno(stdout)) : -1;
    if (saved < 0 || dup2(fileno(sink), fileno(stdout)) < 0) {
        ADD_FAILURE() << "standard output could not be caught";
        if (saved >= 0) close(saved);
        if (sink) std::fclose(sink);
        // The callback still runs, uncaught, because callers depend on its effects as well as its
        // text: playMoves gets its move index from it.
        f();
        return "";
    }
    f();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string out;
    // The descriptors share one file offset, which the writing left at the end, so reading has to
    // start over.
    std::rewind(sink);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, sink)) > 0;) out.append(chunk, n);
    std::fclose(sink);
    return out;
}
std::string fenOfPosition(bool mirrored) {
    std::istringstream fields(writeFen());
    std::string board, side, castling, ep;
    fields >> board >> side >> castling >> ep;
    if (mirrored) {
        // Ranks in the other order, the colours swapped with them.
        std::string ranks;
        // Walks from the last rank to the first: "a/b/c" becomes "c/b/a". A rank with no slash
        // before it is the final one, and end then turns npos and stops the loop.
        for (size_t end = board.size(); end != std::string::npos;) {
            const size_t slash = board.rfind('/', end - 1);
            const size_t begin = slash == std::string::npos ? 0 : slash + 1;
            if (!ranks.empty()) ranks.push_back('/');
            ranks.append(board, begin, end - begin);
            end = slash;
        }
        const auto swapCase = [](char c) {
            return static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
        };
        board = ranks;
        for (char& c : board) c = swapCase(c);
        side[0] = side == "w" ? 'b' : 'w';
        std::string rights;
        // Testing in the fixed order KQkq keeps the usual spelling after the swap: "Kq" gives
        // "Qk", not "kQ".
        for (const char c : std::string("KQkq"))
            if (castling.find(swapCase(c)) != std::string::npos) rights += c;
        castling = rights.empty() ? "-" : rights;
        // Mirrors the rank digit and keeps the file: "e3" becomes "e6", as '1' + '8' - '3' is '6'.
        if (ep != "-") ep[1] = static_cast<char>('1' + '8' - ep[1]);
    }
    std::ostringstream out;
    out << board << ' ' << side << ' ' << castling << ' ' << ep << " 0 1";
    return out.str();
}

