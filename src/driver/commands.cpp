// The command-line tools: perft counts legal-move paths from a FEN.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "driver/driver.h"
#include "notation/notation.h"

namespace {
std::string joinWords(int argc, char** argv) {
    std::string fen;
    for (int i = 0; i < argc; ++i) {
        if (i) fen += ' ';
        fen += argv[i];
    }
    return fen;
}

}  // namespace

bool setUpFromWords(int argc, char** argv) {
    fillCastleMask();
    fillSquareDistance();
    const std::string fen = argc > 0 ? joinWords(argc, argv) : std::string(START_FEN);
    if (parseFen(fen.c_str())) return true;
    std::fprintf(stderr, "\nrefused FEN: %s\n", fen.c_str());
    return false;
}

int runPerftCommand(int argc, char** argv) {
    char* end = nullptr;
    const long depth = argc > 0 ? std::strtol(argv[0], &end, 10) : 0;
    if (argc < 1 || end == argv[0] || *end != 0 || depth < 1 || depth > 20) {
        std::fputs("usage: vorn perft DEPTH [FEN words...]   (DEPTH 1..20)\n", stderr);
        return 2;
    }
    if (!setUpFromWords(argc - 1, argv + 1)) return 2;

    // The root list stays in place below the lists that the deeper plies generate.
    generateMoves();
    uint64_t total = 0;
    for (int i = pos.firstMove[0]; i < pos.firstMove[1]; ++i) {
        const Move m = pos.moveStack[i].move;
        if (makeMove(m)) {
            takeBack();
            continue;
        }
        const uint64_t c = depth > 1 ? perft(static_cast<int>(depth) - 1) : 1;
        takeBack();
        total += c;
        std::printf("%s: %llu\n", moveToText(m), static_cast<unsigned long long>(c));
    }
    std::printf("\nNodes searched: %llu\n", static_cast<unsigned long long>(total));
    return 0;
}
