// The platform layer on POSIX: a terminal is the console, anything else a pipe; both
// are asked through poll() and FIONREAD.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace platform {
namespace {

// Bytes that a read would return at once; -1 when the descriptor is ready with none,
// which is the end of input or an error.
long bytesReady() {
    pollfd p{0, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, 0);
    while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    if (r == 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return 0;
    int waiting = 0;
    if (::ioctl(0, FIONREAD, &waiting) == 0 && waiting > 0) return waiting;
    return -1;
}

double clockMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec / 1000000);
}

}  // namespace

void prepareStandardInput() {}

long readInput(char* buffer, size_t capacity) {
    const ssize_t n = ::read(0, buffer, capacity);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) return -1;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A descriptor left non-blocking by the parent: wait for it as a blocking read would.
        pollfd p{0, POLLIN, 0};
        ::poll(&p, 1, -1);
        return -1;
    }
    return 0;  // an error that a retry would only repeat ends the input
}

bool inputIsConsole() { return ::isatty(0) == 1; }

// A terminal sends no window or mouse events, and what was typed ahead is lines the
// reader must still get.
void quietConsole() {}

long pipeBytesWaiting() { return bytesReady(); }

// A terminal in line mode hands over whole lines; each byte counts as one event.
long consoleEventsWaiting() { return bytesReady(); }

bool errorIsTerminal() { return ::isatty(2) == 1; }

void utf8Arguments(int&, char**&) {}

std::FILE* openFile(const char* path, const char* mode) { return std::fopen(path, mode); }

std::filesystem::path filePath(const std::string& path) { return std::filesystem::path(path); }

std::FILE* createNewFile(const char* path) { return std::fopen(path, "wbx"); }

// The type is asked of the opened descriptor, so that nothing can take the file's place
// between the question and the open; O_NONBLOCK lets the open of a named pipe return
// at once instead of waiting for a writer.
std::FILE* openRegularFile(const char* path, long long maxBytes, ReadOpen& status) {
    status = ReadOpen::Missing;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        status = ReadOpen::NotRegular;
    } else if (st.st_size > maxBytes) {
        status = ReadOpen::TooLarge;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0) {
        if (std::FILE* f = ::fdopen(fd, "rb")) {
            status = ReadOpen::Opened;
            return f;
        }
    }
    ::close(fd);
    return nullptr;
}

intptr_t openAppendFile(const char* path) { return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666); }

void appendText(intptr_t file, const char* text, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(file), text, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

void closeAppendFile(intptr_t file) { ::close(static_cast<int>(file)); }

bool syncFile(std::FILE* f) { return ::fsync(::fileno(f)) == 0; }

void ignoreInterrupt() { ::signal(SIGINT, SIG_IGN); }

long long physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize : 0;
}

}  // namespace platform

namespace {
const double clockOrigin = platform::clockMs();
}  // namespace

double nowMs() { return platform::clockMs() - clockOrigin; }
