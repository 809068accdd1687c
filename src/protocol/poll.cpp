// SPDX-License-Identifier: GPL-3.0-or-later
// The look at standard input that a running search makes through its poll hook: the
// commands that act on a search in progress, for both dialogues.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "protocol/protocol.h"
#include "search/search.h"
#include "session/session.h"
#include "text/text.h"

namespace {
constexpr size_t POLL_BUFFER = 256;
char pollBuffer[POLL_BUFFER + 1];

int inputAvailable() { return input::available() > 0 ? 1 : 0; }
}  // namespace

int pollInput() {
    // What the search has written goes out while it runs.
    std::fflush(stdout);
    // Once the search is unwinding there is nothing more to act on; a line left for the
    // UCI loop must not be reported twice.
    if (stopSearch) return 0;
    std::memset(pollBuffer, 0, sizeof pollBuffer);
    if (!inputAvailable()) return 0;

    if (settings.xboardMode == 1) {
        // The line stays where it is; the XBoard loop reads it once the search is gone.
        stopSearch = 1;
        limits.searchInterrupted = 1;
        return 1;
    }

    const long n = input::peekLineIfReady(pollBuffer, sizeof pollBuffer);
    if (n < 0) quitProgram();  // the interface has gone
    if (n == 0) return 0;      // a line is still on its way
    char* end = std::strpbrk(pollBuffer, "\r\n");
    if (end) *end = 0;
    if (pollBuffer[0] == 0) {
        input::discardLine();
        return 0;
    }

    if (startsWithIgnoringCase(pollBuffer, "quit")) {
        std::fputs(" had an interrupt  quit", stdout);
        quitProgram();
    }
    if (startsWithIgnoringCase(pollBuffer, "stop")) {
        input::discardLine();
        stopSearch = 1;
        std::fputs(" had an interrupt stop", stdout);
        std::fputs("\n", stdout);
        limits.searchInterrupted = 1;
        return 1;
    }
    if (startsWithIgnoringCase(pollBuffer, "ponderhit")) {
        input::discardLine();
        limits.infinite = 0;
        std::fputs(" had a phit", stdout);
        std::fputs("\n", stdout);
        double x = allotTime();
        if (x < 0) x = 200;
        const double now = nowMs();
        limits.startTime = now + 500;
        limits.stopTime = std::min(limits.startTime + x, now + clockLimit());
        return 1;
    }
    // Any other line ends the search and is left for the UCI loop to execute.
    std::printf(" had a ufo %s\n", pollBuffer);
    stopSearch = 1;
    return 1;
}
