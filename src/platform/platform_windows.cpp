// The platform layer on Windows, on the console and pipe services a GUI's child
// process sees: a failed GetConsoleMode means the input is a pipe.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace platform {
namespace {

HANDLE inputHandle() {
    static const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    return handle;
}

// The performance counter, as GetTickCount's steps of about 16 ms are too coarse for
// the clock checks of a fast game.
double clockMs() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart / (frequency / 1000));
}

}  // namespace

// A Windows process's standard streams are the handles it was started with, and a file
// opened later never takes their place: nothing to do.
void openStandardDescriptors() {}

void prepareStandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

long readInput(char* buffer, size_t capacity) {
    const unsigned count = capacity > 1u << 30 ? 1u << 30 : static_cast<unsigned>(capacity);
    const int n = _read(0, buffer, count);
    if (n >= 0) return n;
    return errno == EINTR ? -1 : 0;
}

bool inputIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(inputHandle(), &mode) != 0;
}

void quietConsole() {
    DWORD mode = 0;
    if (!GetConsoleMode(inputHandle(), &mode)) return;
    SetConsoleMode(inputHandle(), mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
    FlushConsoleInputBuffer(inputHandle());
}

long pipeBytesWaiting() {
    DWORD waiting = 0;
    if (!PeekNamedPipe(inputHandle(), nullptr, 0, nullptr, &waiting, nullptr)) return -1;
    return static_cast<long>(waiting);
}

long consoleEventsWaiting() {
    DWORD events = 0;
    if (!GetNumberOfConsoleInputEvents(inputHandle(), &events)) return -1;
    return static_cast<long>(events);
}

bool errorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// The C library here knows no "x" in fopen's mode; _O_EXCL does the same.
std::FILE* createNewFile(const char* path) {
    const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
    return f;
}

bool syncFile(std::FILE* f) { return _commit(_fileno(f)) == 0; }

void ignoreInterrupt() { SetConsoleCtrlHandler(nullptr, TRUE); }

long long physicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? static_cast<long long>(status.ullTotalPhys) : 0;
}

unsigned long long processId() { return GetCurrentProcessId(); }

bool processRuns(unsigned long long id) {
    if (id == 0 || id > 0xFFFFFFFFULL) return false;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
}

bool mayWrite(const char* path) { return _access(path, 2) == 0; }

}  // namespace platform

namespace {
const double clockOrigin = platform::clockMs();
}  // namespace

double nowMs() { return platform::clockMs() - clockOrigin; }
