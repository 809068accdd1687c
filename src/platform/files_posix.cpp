// SPDX-License-Identifier: GPL-3.0-or-later
// Files as POSIX offers them, for the POSIX platform and the web one (Emscripten's file
// system is POSIX too): names are bytes, so a command line's words need no conversion.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace platform {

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

bool mayWrite(const char* path) { return ::access(path, W_OK) == 0; }

}  // namespace platform
