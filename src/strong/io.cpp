// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's only door to the services below it: the reader of standard
// input, the clock, the log and the end of the program (session and platform).
#include "platform/platform.h"
#include "session/session.h"
#include "strong/strong.h"

namespace strong::io {
namespace {
long long harnessLimit = 0;  // bytes; 0 none

// The dialogues read lines as C text: a NUL byte within one is taken as a blank, so that
// it cannot cut the line and give what follows it another meaning.
long blankNuls(char* line, long n) {
    for (long i = 0; i < n; ++i)
        if (line[i] == 0) line[i] = ' ';
    return n;
}
}  // namespace

double now() { return nowMs(); }
long readLine(char* line, size_t capacity) { return blankNuls(line, input::readLine(line, capacity)); }
long peekLine(char* line, size_t capacity) { return blankNuls(line, input::peekLineIfReady(line, capacity)); }
void discardLine() { input::discardLine(); }
void dropRestOfLine() { input::dropRestOfLine(); }
void prepareInput() { platform::prepareStandardInput(); }
void ignoreInterrupt() { platform::ignoreInterrupt(); }
void logText(const char* text) { ::logText(text); }
void openLog() { ::openLog(); }
void quit() {
    endSearchThreads();
    quitProgram();
}
void limitMemory(long long bytes) { harnessLimit = bytes; }
long long memoryLimitBytes() {
    const long long physical = platform::physicalMemoryBytes();
    const long long half = physical > 0 ? physical / 2 : -1;
    if (harnessLimit > 0 && (half < 0 || harnessLimit < half)) return harnessLimit;
    return half;
}

}  // namespace strong::io
