// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's only door to the services below it: the reader of standard
// input, the clock, the log and the end of the program (session and platform).
#include "platform/platform.h"
#include "session/session.h"
#include "strong/strong.h"

namespace strong::io {

double now() { return nowMs(); }
long readLine(char* line, size_t capacity) { return input::readLine(line, capacity); }
long peekLine(char* line, size_t capacity) { return input::peekLineIfReady(line, capacity); }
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
long long memoryLimitBytes() {
    const long long physical = platform::physicalMemoryBytes();
    return physical > 0 ? physical / 2 : -1;
}

}  // namespace strong::io
