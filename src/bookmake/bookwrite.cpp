// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a book file whole or not at all: a new file beside the book, its data on the
// disk, then a rename over the old book; and the clearing away of such new files that
// ended builds left.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bookmake/bookmake.h"
#include "platform/platform.h"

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
    return true;
}

std::string systemError() { return std::strerror(errno); }

std::string tempName(const std::string& path, unsigned long long process) {
    return path + ".tmp-" + std::to_string(process);
}

// The process id in `name` when it is `prefix` followed by digits, as the names of
// temporary books are; false for any other name.
bool leftoverOf(const std::filesystem::path::string_type& name, const std::filesystem::path::string_type& prefix,
                unsigned long long& process) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    process = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        // Ids past any system's are held at a value no process has.
        process = std::min(process * 10 + static_cast<unsigned long long>(name[i] - '0'), 1ULL << 40);
    }
    return true;
}

// A build that was ended while writing leaves its temporary file behind: those of
// processes that no longer run go. A file with this process's id was left by an ended
// process that had the id before.
void removeLeftovers(const std::string& book) {
    namespace fs = std::filesystem;
    const fs::path path = platform::filePath(book);
    if (!path.has_filename()) return;
    const fs::path::string_type prefix = path.filename().native() + fs::path(".tmp-").native();
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const unsigned long long self = platform::processId();
    std::vector<fs::path> ended;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        unsigned long long process = 0;
        if (!leftoverOf(it->path().filename().native(), prefix, process)) continue;
        if (process == self || !platform::processRuns(process)) ended.push_back(it->path());
    }
    for (const fs::path& p : ended) fs::remove(p, ec);
}

}  // namespace

bool mayReplaceBook(const std::string& path, std::string& error) {
    if (platform::mayWrite(path.c_str()) || errno == ENOENT) return true;
    error = "cannot replace " + path + ": " + systemError();
    return false;
}

bool writeFileWhole(const std::string& path, const std::function<bool(FILE*)>& write, std::string& error) {
    if (!mayReplaceBook(path, error)) return false;
    removeLeftovers(path);
    const std::string temp = tempName(path, platform::processId());
    FILE* f = platform::createNewFile(temp.c_str());
    if (!f) {
        error = "cannot create " + temp + ": " + systemError();
        return false;
    }
    // The data reaches the disk before the rename puts it in place.
    bool ok = write(f) && std::fflush(f) == 0 && platform::syncFile(f);
    if (!ok) error = "cannot write " + temp + ": " + systemError();
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        error = "cannot write " + temp + ": " + systemError();
    }
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(platform::filePath(temp), platform::filePath(path), ec);
        if (ec) {
            ok = false;
            error = "cannot replace " + path + ": " + ec.message();
        }
    }
    if (!ok) std::filesystem::remove(platform::filePath(temp), ec);
    return ok;
}

bool writeBookFile(const std::string& path, std::span<const BookEntry> records, std::string& error) {
    return writeFileWhole(path, [&](FILE* f) { return writeAll(f, records); }, error);
}
