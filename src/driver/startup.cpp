// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "board/board.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "platform/platform.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "session/session.h"

namespace {

constexpr size_t WORD_SIZE = 256;
constexpr size_t OUTPUT_BUFFER_SIZE = 1 << 16;

}  // namespace

void printBanner() {
    std::printf("\n");
    std::printf("Vorn by Brenholt\n");
    std::printf("------------\n");
    std::printf("Version %s\n", "v62.2 RT");
    std::printf("%s Build\n", "08-07-08");
    std::printf("Vorn Homepage:\n%s\n\n", "https://vorn-engine.example.org/");
    std::printf("Nightrider variant version [Quennick 28-06-08]\n");
    std::printf("\n");
}

int runEngine() {
    // Buffered, as a pipe on Windows costs a system call for each write; what is held is
    // flushed before the engine waits for input and before the search looks for it.
    std::setvbuf(stdout, nullptr, _IOFBF, OUTPUT_BUFFER_SIZE);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    platform::prepareStandardInput();
    inputPollHook = pollInput;
    settings.Hash = DEFAULT_HASH_MB;
    fillCastleMask();
    fillSquareDistance();
    sizeHashTable(settings.Hash);
    releaseAtQuit = releaseHashTable;
    openLog();
    setDefaultWeights();
    searchOptions.uciMode = 0;
    settings.xboardMode = 0;
    printBanner();
    loadBook();

    char word[WORD_SIZE];
    while (input::readWord(word, sizeof word)) {
        if (std::strcmp(word, "uci") == 0) uciEntry();
        if (std::strcmp(word, "xboard") == 0) xboardLoop();
        if (std::strcmp(word, "quit") == 0) break;
        std::printf("\nunknown command %s use 'uci' or 'quit'", word);
    }
    // "quit", or the end of input before a protocol was chosen.
    releaseHashTable();
    closeLog();
    return 0;
}
