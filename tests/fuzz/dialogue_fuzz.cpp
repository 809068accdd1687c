// SPDX-License-Identifier: GPL-3.0-or-later
// A whole dialogue: the input, after the protocol word DIALOGUE_WORD, becomes standard
// input of the engine as it starts up, and the engine runs until it ends by itself, at
// "quit" or at the end of input. Every search ends: at the end of input the engine stops
// thinking and ends. Its own end comes back here through the program-end hook; then the
// position must still agree with itself. With STRONG_DIALOGUE the engine is the strong
// one, `vorn --strong`, whose every search stops after a thousand nodes or so, so that
// one input runs in milliseconds.
#include <setjmp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "session/session.h"
#ifdef STRONG_DIALOGUE
#include "strong/strong.h"
#else
#include "book/book.h"
#include "driver/driver.h"
#include "protocol/protocol.h"
#include "search/search.h"
#endif

#ifndef DIALOGUE_WORD
#error "DIALOGUE_WORD names the protocol, \"uci\" or \"xboard\""
#endif

namespace {
jmp_buf programEnd;
[[noreturn]] void backToTheHarness() { longjmp(programEnd, 1); }

// The input on descriptor 0 as a file in memory, read from its start.
void putOnStandardInput(const std::string& text) {
    const int fd = memfd_create("vorn-input", 0);
    require(fd >= 0, "memfd_create");
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        require(n > 0, "writing the input");
        done += static_cast<size_t>(n);
    }
    require(lseek(fd, 0, SEEK_SET) == 0 && dup2(fd, 0) == 0, "input on descriptor 0");
    close(fd);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzStart();
    static bool quiet = false;
    if (!quiet) {
        // The dialogue's replies are not looked at; writing them costs enough.
        const int null = open("/dev/null", O_WRONLY);
        require(null >= 0 && dup2(null, 1) == 1, "standard output to /dev/null");
        close(null);
        programEndHook = backToTheHarness;
#ifdef STRONG_DIALOGUE
        strong::io::limitMemory(64LL << 20);
#else
        setHashByteLimit(64 * 1000 * 1000);
#endif
        quiet = true;
    }
    putOnStandardInput(std::string(DIALOGUE_WORD "\n") + std::string(reinterpret_cast<const char*>(data), size));
    input::restart();
#ifdef STRONG_DIALOGUE
    strong::options = strong::Options{};
    strong::options.hashMb = 1;
    strong::options.nodeCap = 1000;
    strong::newGame();
    if (setjmp(programEnd) == 0) strong::run(0, nullptr);
#else
    settings = EngineSettings{};
    limits = SearchLimits{};
    stopSearch = 0;
    bookEntries.clear();

    if (setjmp(programEnd) == 0) runEngine();
    releaseHashTable();
    closeLog();
#endif
    requireConsistentPosition();
    return 0;
}
