// The operating system under the engine: standard input, the clock and the console
// signals. Two files implement it, platform_posix.cpp and platform_windows.cpp, and the
// build takes the one for its target; nothing else in the program includes a header
// that only one system has.
#pragma once

#include <cstddef>
#include <cstdio>

namespace platform {

// Descriptors 0, 1 and 2 open, on the null device where one is missing, so that no file
// the program opens later takes the place of a standard stream (a log that became the
// standard output would receive the whole dialogue). Called first thing.
void openStandardDescriptors();

// Sets standard input to pass its bytes through unchanged. On Windows a text-mode
// descriptor would end the input at the first Ctrl-Z; line ends are handled by the
// input reader alike on every system.
void prepareStandardInput();

// One read of up to `capacity` bytes from standard input: the count read, 0 at end of
// input, -1 after an error a retry may get past (an interrupted call).
long readInput(char* buffer, size_t capacity);

// What standard input is, asked once; see input.cpp for when.
bool inputIsConsole();

// A console no longer reports window-size and mouse events, and the events already
// waiting in it are dropped.
void quietConsole();

// Bytes waiting in the pipe (or file) on standard input, without reading them; -1 when
// the question fails, which also happens once the input has ended.
long pipeBytesWaiting();

// Input events waiting on the console; -1 when the question fails.
long consoleEventsWaiting();

// Whether standard error is a terminal (or console) that a person reads.
bool errorIsTerminal();

// A new file at `path` opened for binary writing, or null (errno set) when it cannot be
// made or already exists.
std::FILE* createNewFile(const char* path);

// Written data of `f` reaches the disk before the call returns; false on failure.
bool syncFile(std::FILE* f);

// Milliseconds on a monotonic clock.
double clockMs();

// The interrupt a GUI or the console's Ctrl-C sends no longer ends the program.
void ignoreInterrupt();

// The machine's physical memory in bytes; 0 when the system does not tell.
long long physicalMemoryBytes();

}  // namespace platform

// Portable stand-ins for what one compiler or one C library offers.

// Whether `text` begins with `prefix`, ASCII letters compared without regard to case
// (strncasecmp over the prefix's length, which not every C library has).
inline bool startsWithIgnoringCase(const char* text, const char* prefix) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *prefix; ++text, ++prefix) {
        if (lower(*text) != lower(*prefix)) return false;
    }
    return true;
}

// A hint that `address` will be read soon; nothing where the compiler has no such hint.
inline void prefetch(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}
