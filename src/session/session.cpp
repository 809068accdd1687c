// The settings file, the log and the program's end.
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "search/search.h"
#include "session/session.h"

EngineSettings settings;
void (*programEndHook)() = nullptr;

void quitProgram() {
    releaseHashTable();
    if (programEndHook) programEndHook();
    std::exit(0);
}

namespace {
FILE* logFile = nullptr;
}  // namespace

void openLog() { logFile = std::fopen("log.txt", "a"); }

void closeLog() {
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

void logText(const char* text) {
    if (logFile) std::fputs(text, logFile);
}

void logFormat(const char* format, int value) {
    if (!logFile) return;
    std::fprintf(logFile, format, value);
    std::fflush(logFile);
}

// Only the first four characters of the first line count.
void readSettingsFile() {
    settings.Hash = DEFAULT_HASH_MB;
    platform::ReadOpen status;
    FILE* f = platform::openRegularFile("Vorn.ini", SETTINGS_MAX_BYTES, status);
    if (status == platform::ReadOpen::NotRegular) std::printf("\nVorn.ini is not a regular file: not read");
    if (status == platform::ReadOpen::TooLarge) std::printf("\nVorn.ini is larger than %lld bytes: not read", SETTINGS_MAX_BYTES);
    if (!f) return;
    char head[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const int c = std::fgetc(f);
        if (c == EOF || c == '\n') break;
        head[i] = static_cast<char>(c);
    }
    std::fclose(f);
    int hash = 0;
    for (int i = 0; i < 4 && head[i] >= '0' && head[i] <= '9'; ++i) hash = hash * 10 + (head[i] - '0');
    // A value of 0 would ask for an empty table.
    if (hash < MIN_HASH_MB) hash = MIN_HASH_MB;
    settings.Hash = hash;
    std::printf("\nnumelem set to %d", hash);
    releaseHashTable();
    sizeHashTable(hash);
}
