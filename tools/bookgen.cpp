// SPDX-License-Identifier: GPL-3.0-or-later
// Random legal games for measuring `vorn book build`: the engine's own generator picks
// every move, so each game is one that the book tool must read and play to the end.
//
//     vorn_bookgen GAMES PLIES pgn|moves [START] > games.pgn
//
// PGN games carry the tags of a saved game, move numbers, SAN with the square the man
// comes from (Hb1d5, e2e4, e7xd8=Q, O-O) and a result; move lists are coordinate moves,
// one game a line. A game ends early at mate or stalemate.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "notation/notation.h"

namespace {

uint64_t state = 1;
uint32_t nextRandom() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state >> 33);
}

int legalMoves(Move* out) {
    generateMoves();
    int n = 0;
    for (int i = pos.firstMove[pos.ply]; i < pos.firstMove[pos.ply + 1]; ++i) {
        const Move m = pos.moveStack[i].move;
        if (!makeMove(m)) out[n++] = m;
        takeBack();
    }
    return n;
}

std::string longSanOf(Move m) {  // from and to squares both, so no legal list is needed
    if (m & MF_CASTLE) return fileOf[moveTo(m)] == 6 ? "O-O" : "O-O-O";
    static const char letters[] = " PPHHBBRRQQKK";
    const std::string coordinates = moveToText(m);
    std::string san;
    const char letter = letters[pos.board[moveFrom(m)].piece];
    if (letter != 'P') san += letter;
    san += coordinates.substr(0, 2);
    const bool capture = (m & MF_CAPTURE) || pos.board[moveTo(m)].colour != EMPTY;
    if (capture) san += 'x';
    san += coordinates.substr(2, 2);
    if (m & MF_PROMOTE) san += std::string("=") + static_cast<char>(coordinates[4] == 'h' ? 'H' : coordinates[4] - 32);
    return san;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (std::strcmp(argv[3], "pgn") != 0 && std::strcmp(argv[3], "moves") != 0)) {
        std::fputs("usage: vorn_bookgen GAMES PLIES pgn|moves [START]\n", stderr);
        return 2;
    }
    const long games = std::atol(argv[1]);
    const int plies = std::atoi(argv[2]);
    const bool pgn = std::strcmp(argv[3], "pgn") == 0;
    if (argc > 4) state = std::strtoull(argv[4], nullptr, 10);
    if (plies < 1 || plies > GAME_RECORD_LIMIT) return 2;
    fillCastleMask();
    fillSquareDistance();
    static const char* results[] = {"1-0", "0-1", "1/2-1/2"};
    Move moves[MAX_MOVES_PER_POSITION];
    for (long g = 1; g <= games; ++g) {
        parseFen(START_FEN);
        const char* result = results[nextRandom() % 3];
        std::string text;
        if (pgn) {
            text = "[Event \"random\"]\n[Site \"?\"]\n[Round \"" + std::to_string(g) +
                   "\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"" + result + "\"]\n\n";
        }
        std::string line;
        for (int ply = 0; ply < plies; ++ply) {
            const int n = legalMoves(moves);
            if (n == 0) break;
            const Move m = moves[nextRandom() % static_cast<uint32_t>(n)];
            std::string word = pgn ? longSanOf(m) : moveToText(m);
            if (pgn && ply % 2 == 0) word = std::to_string(ply / 2 + 1) + ". " + word;
            if (pgn && line.size() + word.size() > 79) {
                text += line + "\n";
                line.clear();
            }
            line += (line.empty() ? "" : " ") + word;
            makeMove(m);
            pos.ply = 0;
        }
        if (pgn) line += std::string(line.empty() ? "" : " ") + result;
        text += line + "\n";
        if (pgn) text += "\n";
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}
