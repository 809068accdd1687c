// SPDX-License-Identifier: GPL-3.0-or-later
// The platform layer on POSIX: a terminal is the console, anything else a pipe; both
// are asked through poll() and FIONREAD.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the missing one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened > 2) ::close(opened);
    }
}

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

unsigned long long processId() { return static_cast<unsigned long long>(::getpid()); }

bool processRuns(unsigned long long id) {
    // 0 and values past pid_t would name a process group or wrap around.
    if (id == 0 || id > static_cast<unsigned long long>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

void ignoreInterrupt() { ::signal(SIGINT, SIG_IGN); }

bool runWorkers(int& count, int (*work)(int index, void* context), void* context) {
    if (count == 1) return work(0, context) == 0;  // one worker needs no copy
    std::fflush(nullptr);  // nothing buffered is written twice by the copies
    bool ok = true;
    int started = 0;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(work(i, context));
        if (child < 0) {
            ok = false;
            break;
        }
        ++started;
    }
    for (int i = 0; i < started; ++i) {
        int status = 0;
        while (::wait(&status) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    return ok;
}

int processorCount() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

long long physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize : 0;
}

}  // namespace platform

namespace {
const double clockOrigin = platform::clockMs();
}  // namespace

double nowMs() { return platform::clockMs() - clockOrigin; }
