// SPDX-License-Identifier: GPL-3.0-or-later
// The system calls of the book writer that the platform layer does not offer yet: they
// are kept together here so that they can move there whole.
#include "bookmake/bookmake.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>

namespace booksystem {

unsigned long long currentProcess() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long long>(getpid());
#endif
}

bool processRuns(unsigned long long id) {
#ifdef _WIN32
    if (id == 0 || id > 0xFFFFFFFFULL) return false;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    CloseHandle(h);
    return running;
#else
    // 0 and values past pid_t would name a process group or wrap around.
    if (id == 0 || id > static_cast<unsigned long long>(INT_MAX)) return false;
    return kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
#endif
}

bool mayWrite(const char* path) {
#ifdef _WIN32
    return _access(path, 2) == 0;
#else
    return access(path, W_OK) == 0;
#endif
}

}  // namespace booksystem
