// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file, the log and the program's end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "session/session.h"

EngineSettings settings;
void (*programEndHook)() = nullptr;
void (*releaseAtQuit)() = nullptr;

void quitProgram() {
    if (releaseAtQuit) releaseAtQuit();
    std::fflush(stdout);  // a harness's hook leaves without the exit that would flush it
    if (programEndHook) programEndHook();
    std::exit(0);
}

namespace {
intptr_t logFile = -1;
}  // namespace

// Each entry goes to the file in one write, so that two engines sharing the folder
// never break each other's lines.
void openLog() { logFile = platform::openAppendFile("log.txt"); }

void closeLog() {
    if (logFile >= 0) platform::closeAppendFile(logFile);
    logFile = -1;
}

void logText(const char* text) {
    if (logFile >= 0) platform::appendText(logFile, text, std::strlen(text));
}

void logFormat(const char* format, int value) {
    if (logFile < 0) return;
    char entry[256];
    std::snprintf(entry, sizeof entry, format, value);
    logText(entry);
}

namespace {

// The first four characters of the first line, up to its line end, into `head`. Windows
// editors put a byte-order mark first, and PowerShell writes UTF-16 with one; a character
// beyond ASCII counts as no digit.
void readSettingsHead(const unsigned char* bytes, size_t size, char* head) {
    size_t at = 0, width = 1;
    bool bigEndian = false;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        at = 3;
    } else if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        at = 2;
        width = 2;
        bigEndian = bytes[0] == 0xFE;
    }
    for (int i = 0; i < 4 && at + width <= size; ++i, at += width) {
        unsigned c = bytes[at];
        if (width == 2) c = bigEndian ? c << 8 | bytes[at + 1] : c | unsigned{bytes[at + 1]} << 8;
        if (c == '\n') break;
        head[i] = c < 0x80 || width == 1 ? static_cast<char>(c) : '?';
    }
}

}  // namespace

// Only the first four characters of the first line count.
bool readSettingsFile(int defaultMb, int minMb) {
    settings.Hash = defaultMb;
    platform::ReadOpen status;
    FILE* f = platform::openRegularFile("Vorn.ini", SETTINGS_MAX_BYTES, status);
    if (status == platform::ReadOpen::NotRegular) std::printf("\nVorn.ini is not a regular file: not read");
    if (status == platform::ReadOpen::TooLarge) std::printf("\nVorn.ini is larger than %lld bytes: not read", SETTINGS_MAX_BYTES);
    if (!f) return false;
    unsigned char bytes[16];
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    char head[5] = {0, 0, 0, 0, 0};
    readSettingsHead(bytes, got, head);
    int hash = 0;
    for (int i = 0; i < 4 && head[i] >= '0' && head[i] <= '9'; ++i) hash = hash * 10 + (head[i] - '0');
    // A value of 0 would ask for an empty table.
    if (hash < minMb) hash = minMb;
    settings.Hash = hash;
    std::printf("\nnumelem set to %d", hash);
    return true;
}
