// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer on Windows, on the console and pipe services a GUI's child
// process sees: a failed GetConsoleMode means the input is a pipe.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// A UTF-8 name as the wide name that Windows' own calls take; empty when it is not
// UTF-8, which no such call then finds.
std::wstring wideName(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n - 1));
    return wide;
}

// Standard input that is not a console (a pipe, a file, or what wine hands a program
// that a Linux process started) is read by a thread of its own into this queue, and
// the question whether bytes wait is answered from the queue. PeekNamedPipe could
// answer it only for a Windows pipe: on anything else it fails, and a search that then
// read would block until the next line came, while the interface waits for its move.
class PipeInput {
public:
    PipeInput() {
        InitializeCriticalSection(&lock_);
        InitializeConditionVariable(&changed_);
        const HANDLE thread = CreateThread(nullptr, 0, &PipeInput::readLoop, this, 0, nullptr);
        if (thread) {
            CloseHandle(thread);
        } else {
            ended_ = true;  // without a reader there is no input to be had
        }
    }

    // Bytes held, or -1 once the input has ended and all of it was taken.
    long waiting() {
        EnterCriticalSection(&lock_);
        const long n = held_ > 0 ? static_cast<long>(held_) : ended_ ? -1 : 0;
        LeaveCriticalSection(&lock_);
        return n;
    }

    // Waits for bytes and takes up to `capacity` of them; 0 at the end of input.
    long take(char* buffer, size_t capacity) {
        EnterCriticalSection(&lock_);
        while (held_ == 0 && !ended_) SleepConditionVariableCS(&changed_, &lock_, INFINITE);
        const size_t n = held_ < capacity ? held_ : capacity;
        std::memcpy(buffer, data_, n);
        std::memmove(data_, data_ + n, held_ - n);
        held_ -= n;
        LeaveCriticalSection(&lock_);
        WakeAllConditionVariable(&changed_);
        return static_cast<long>(n);
    }

private:
    static constexpr size_t CAPACITY = 1 << 16;

    static DWORD WINAPI readLoop(void* self) {
        static_cast<PipeInput*>(self)->readAll();
        return 0;
    }

    // ReadFile on the handle itself, not the C library's _read, so that the thread
    // holds no lock of the library's while it waits and the program may end at any time.
    void readAll() {
        static char chunk[CAPACITY];
        for (;;) {
            DWORD got = 0;
            const bool ok = ReadFile(inputHandle(), chunk, sizeof chunk, &got, nullptr) != 0;
            EnterCriticalSection(&lock_);
            if (!ok || got == 0) {
                ended_ = true;
            } else {
                while (CAPACITY - held_ < got) SleepConditionVariableCS(&changed_, &lock_, INFINITE);
                std::memcpy(data_ + held_, chunk, got);
                held_ += got;
            }
            const bool end = ended_;
            LeaveCriticalSection(&lock_);
            WakeAllConditionVariable(&changed_);
            if (end) return;
        }
    }

    CRITICAL_SECTION lock_;
    CONDITION_VARIABLE changed_;
    char data_[CAPACITY];
    size_t held_ = 0;
    bool ended_ = false;
};

// Made at the first question or read, so that a run that never reads its input (a tool)
// starts no thread.
PipeInput& pipeInput() {
    static PipeInput queue;
    return queue;
}

std::string utf8Name(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(n - 1));
    return utf8;
}

}  // namespace

// A Windows process's standard streams are the handles it was started with, and a file
// opened later never takes their place: nothing to do.
void openStandardDescriptors() {}

void utf8Arguments(int& argc, char**& argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return;
    static std::vector<std::string> kept;
    static std::vector<char*> pointers;
    for (int i = 0; i < count; ++i) kept.push_back(utf8Name(wide[i]));
    LocalFree(wide);
    for (std::string& a : kept) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

std::FILE* openFile(const char* path, const char* mode) {
    const std::wstring name = wideName(path);
    if (name.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    return _wfopen(name.c_str(), wideName(mode).c_str());
}

std::filesystem::path filePath(const std::string& path) { return std::filesystem::path(wideName(path.c_str())); }

void prepareStandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

bool inputIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(inputHandle(), &mode) != 0;
}

long readInput(char* buffer, size_t capacity) {
    static const bool console = inputIsConsole();
    if (!console) return pipeInput().take(buffer, capacity);
    const unsigned count = capacity > 1u << 30 ? 1u << 30 : static_cast<unsigned>(capacity);
    const int n = _read(0, buffer, count);
    if (n >= 0) return n;
    return errno == EINTR ? -1 : 0;
}

void quietConsole() {
    DWORD mode = 0;
    if (!GetConsoleMode(inputHandle(), &mode)) return;
    SetConsoleMode(inputHandle(), mode & ~static_cast<DWORD>(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
    FlushConsoleInputBuffer(inputHandle());
}

long pipeBytesWaiting() { return pipeInput().waiting(); }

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
    const std::wstring name = wideName(path);
    if (name.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    const int fd = _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, "wb");
    if (!f) _close(fd);
    return f;
}

// A folder cannot be opened as a file here; its attributes tell it from a missing file.
std::FILE* openRegularFile(const char* path, long long maxBytes, ReadOpen& status) {
    status = ReadOpen::Missing;
    const std::wstring name = wideName(path);
    const int fd = name.empty() ? -1 : _wopen(name.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const DWORD attributes = name.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            status = ReadOpen::NotRegular;
        return nullptr;
    }
    struct _stat64 st {};
    if (_fstat64(fd, &st) != 0 || !(st.st_mode & _S_IFREG)) {
        status = ReadOpen::NotRegular;
    } else if (st.st_size > maxBytes) {
        status = ReadOpen::TooLarge;
    } else if (std::FILE* f = _fdopen(fd, "rb")) {
        status = ReadOpen::Opened;
        return f;
    }
    _close(fd);
    return nullptr;
}

// Without the right to write anywhere but at the end, every WriteFile appends; reading
// is asked for as well because the lock below needs it.
intptr_t openAppendFile(const char* path) {
    const std::wstring name = wideName(path);
    if (name.empty()) return -1;
    const HANDLE h = CreateFileW(name.c_str(), FILE_APPEND_DATA | GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

void appendText(intptr_t file, const char* text, size_t size) {
    std::string lines;
    lines.reserve(size + size / 8);
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\n') lines += '\r';
        lines += text[i];
    }
    // Not every implementation of the system finds the end and writes there in one step
    // (wine does not), so the programs that share the file take turns: a lock on one byte
    // far beyond the end of any log is the token.
    const HANDLE h = reinterpret_cast<HANDLE>(file);
    OVERLAPPED token{};
    token.OffsetHigh = 0x7FFFFFFF;
    const bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &token);
    DWORD written = 0;
    WriteFile(h, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
    if (locked) UnlockFileEx(h, 0, 1, 0, &token);
}

void closeAppendFile(intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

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

bool runWorkers(int& count, int (*work)(int index, void* context), void* context) {
    count = 1;
    return work(0, context) == 0;
}

int processorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

}  // namespace platform

namespace {
const double clockOrigin = platform::clockMs();
}  // namespace

double nowMs() { return platform::clockMs() - clockOrigin; }
