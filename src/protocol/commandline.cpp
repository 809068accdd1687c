// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "protocol/protocol.h"
#include "session/session.h"

// Reads one line; a count of capacity - 1 without a closing newline marks a cut line, whose
// remainder is discarded before the next read.
long readCommandLine(char* line, size_t capacity) {
    const long n = input::readLine(line, capacity);
    if (n == static_cast<long>(capacity) - 1 && line[n - 1] != '\n') {
        input::dropRestOfLine();
        std::fputs("\nline too long, the rest is dropped\n", stdout);
    }
    return n;
}
