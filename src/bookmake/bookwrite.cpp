// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a book file whole or not at all: a new file beside the book, its data on the
// disk, then a rename over the old book.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bookmake/bookmake.h"
#include "driver/platform.h"

namespace {

// Records written per call; a book of millions of records needs no buffer of its size.
constexpr size_t WRITE_CHUNK = 4096;

bool writeAll(FILE* f, std::span<const BookEntry> records) {
    unsigned char buffer[WRITE_CHUNK * BOOK_RECORD_SIZE];
    for (size_t done = 0; done < records.size();) {
        const size_t n = std::min(WRITE_CHUNK, records.size() - done);
        for (size_t i = 0; i < n; ++i) encodeBookRecord(records[done + i], buffer + i * BOOK_RECORD_SIZE);
        if (std::fwrite(buffer, BOOK_RECORD_SIZE, n, f) != n) return false;
        done += n;
    }
    if (std::fflush(f) != 0) return false;
    // The data reaches the disk before the rename makes it the book.
    if (!platform::syncFile(f)) return false;
    return true;
}

std::string systemError() { return std::strerror(errno); }

}  // namespace

bool writeBookFile(const std::string& path, std::span<const BookEntry> records, std::string& error) {
    // A name of its own beside `path`, never a file that is already there.
    const auto start = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string temp;
    FILE* f = nullptr;
    for (unsigned attempt = 0; attempt < 100 && !f; ++attempt) {
        temp = path + ".tmp-" + std::to_string((start + attempt) % 1000000000ULL);
        f = platform::createNewFile(temp.c_str());
        if (!f && errno != EEXIST) break;
    }
    if (!f) {
        error = "cannot create " + temp + ": " + systemError();
        return false;
    }
    bool ok = writeAll(f, records);
    if (!ok) error = "cannot write " + temp + ": " + systemError();
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = "cannot write " + temp + ": " + systemError();
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, path, ec);
        if (ec) {
            ok = false;
            error = "cannot replace " + path + ": " + ec.message();
        }
    }
    if (!ok) std::filesystem::remove(temp, ec);
    return ok;
}
