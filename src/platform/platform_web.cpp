// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer in a web page or Web Worker (Emscripten). Standard input is a
// queue of bytes that JavaScript fills (Module.vornSend in web/engine/vorn-pre.js); a
// read that finds it empty suspends the program with Asyncify until a line arrives.
// Files live in Emscripten's memory file system.
#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// Copies up to `capacity` queued bytes to `buffer`: the count, 0 when the queue is
// empty, -1 once it is empty and the input has ended.
EM_JS(long, webTakeInput, (char* buffer, size_t capacity), {
    return Module.vornInput.take(buffer, capacity);
});

EM_JS(long, webInputWaiting, (), {
    return Module.vornInput.waiting();
});

// Suspends until the queue holds a byte or the input has ended.
EM_JS(void, webWaitForInput, (), {
    Asyncify.handleSleep(function(wakeUp) { Module.vornInput.whenReady(wakeUp); });
});

// Lets the event loop run once, so that messages sent to the worker reach the queue.
EM_JS(void, webYield, (), {
    Asyncify.handleSleep(function(wakeUp) { Module.vornInput.yieldOnce(wakeUp); });
});

// A search asks for input every few thousand nodes; a yield costs far more than that, so
// it happens only when this much time has passed since the last one.
constexpr double YIELD_EVERY_MS = 5.0;
double lastYield = 0;

}  // namespace

namespace platform {

void prepareStandardInput() {}

long readInput(char* buffer, size_t capacity) {
    for (;;) {
        const long n = webTakeInput(buffer, capacity);
        if (n != 0) return n < 0 ? 0 : n;
        webWaitForInput();
        lastYield = emscripten_get_now();
    }
}

bool inputIsConsole() { return false; }

void quietConsole() {}

// The worker hands the program its three streams.
void openStandardDescriptors() {}

long pipeBytesWaiting() {
    const double now = emscripten_get_now();
    if (now - lastYield >= YIELD_EVERY_MS) {
        webYield();
        lastYield = emscripten_get_now();
    }
    return webInputWaiting();
}

long consoleEventsWaiting() { return pipeBytesWaiting(); }

bool errorIsTerminal() { return false; }

// Whole milliseconds, as the POSIX clock gives them, so that the "time" of info lines
// reads alike.
double clockMs() { return std::floor(emscripten_get_now()); }

void ignoreInterrupt() {}

// A page shares the browser's memory with everything else, and 32-bit WebAssembly
// reaches 4 GB at the most: the table is held to half of this figure.
long long physicalMemoryBytes() { return 2LL << 30; }

// One program runs in a worker: no other process to ask about, and MEMFS has no owners.
unsigned long long processId() { return 1; }
bool processRuns(unsigned long long id) { return id == 1; }
bool runWorkers(int& count, int (*work)(int index, void* context), void* context) {
    count = 1;
    return work(0, context) == 0;
}

int processorCount() { return 1; }

}  // namespace platform

namespace {
const double clockOrigin = platform::clockMs();
}  // namespace

double nowMs() { return platform::clockMs() - clockOrigin; }
