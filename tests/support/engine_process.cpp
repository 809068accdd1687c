// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the engine harness that every system shares; starting, feeding, reading
// and waiting for the child are in engine_process_posix.cpp and _windows.cpp.
#include "support/engine_process.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

// The engine writes its output and its log in text mode, which on Windows means CR LF.
#ifdef _WIN32
constexpr bool kFoldLineEnds = true;
#else
constexpr bool kFoldLineEnds = false;
#endif

// Milliseconds on a clock slowed by VORN_TIMEOUT_SCALE, so deadlines built from it stretch by that
// factor: with a scale of 4, a timeout of 1000 lasts 4000 real milliseconds.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / VORN_TIMEOUT_SCALE;
}

std::string makeTempDir() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path dir = fs::temp_directory_path() / ("vorn-e2e-" + std::to_string(random()));
        std::error_code ec;
        // create_directory gives false when the name is already taken, so an existing directory is
        // not adopted; another number is drawn instead.
        if (fs::create_directory(dir, ec)) return dir.string();
    }
    throw std::runtime_error("no temporary directory could be made");
}

}  // namespace

EngineProcess::EngineProcess(std::initializer_list<std::string> args,
                             std::initializer_list<std::pair<std::string, std::string>> files, bool captureErrors)
    : dir_(makeTempDir()) {
    // The files have to be in place before start(), since the engine may look for them as soon as
    // it runs.
    for (const auto& [name, content] : files) writeFile(name, content);
    start(std::vector<std::string>(args), captureErrors);
}

EngineProcess::EngineProcess(const std::vector<std::string>& args, bool captureErrors) : dir_(makeTempDir()) {
    start(args, captureErrors);
}

EngineProcess::EngineProcess(const std::function<void(const std::string&)>& prepare) : dir_(makeTempDir()) {
    prepare(dir_);
    start({}, false);
}

// With ownsDir_ false the destructor leaves the directory alone; it goes with the engine that made
// it, so that one has to outlive this one.
EngineProcess::EngineProcess(SameDirectory shared) : dir_(shared.as.dir_), ownsDir_(false) { start({}, false); }

void EngineProcess::append(const char* bytes, size_t n) {
    raw_.append(bytes, n);
    if (!kFoldLineEnds) {
        buffer_.append(bytes, n);
        return;
    }
    // A CR is held back because its LF may come in the next chunk: "a\r" and then "\nb" give
    // "a\nb". Of "\r\r\n" the first CR is released when the second arrives, which leaves "\r\n".
    for (size_t i = 0; i < n; ++i) {
        if (pendingReturn_ && bytes[i] != '\n') buffer_ += '\r';
        pendingReturn_ = bytes[i] == '\r';
        if (!pendingReturn_) buffer_ += bytes[i];
    }
}

void EngineProcess::markEnd() {
    eof_ = true;
    // No byte can follow now, so a CR still held was a lone one and belongs to the output.
    if (pendingReturn_) buffer_ += '\r';
    pendingReturn_ = false;
}

std::string EngineProcess::readUntil(const std::string& text, int timeoutMs, bool* found) {
    const long long deadline = nowMs() + timeoutMs;
    bool ok = false;
    for (;;) {
        // Searching before reading finds text left over from an earlier read, even when the engine
        // has already closed its output.
        if (buffer_.find(text, consumed_) != std::string::npos) {
            ok = true;
            break;
        }
        const long long left = deadline - nowMs();
        if (left <= 0 || eof_) break;
        // The result is not needed: false may mean that this one wait ran out, and the loop checks
        // the deadline and eof_ itself.
        readSome(static_cast<int>(left));
    }
    if (found) *found = ok;
    // On a match, output past the text stays for the next call. Otherwise all of it is handed out
    // and counted as read, so a later search starts behind it.
    size_t end = buffer_.size();
    if (ok) end = buffer_.find(text, consumed_) + text.size();
    std::string out = buffer_.substr(consumed_, end - consumed_);
    consumed_ = end;
    return out;
}

std::string EngineProcess::readToEnd(int timeoutMs) {
    const long long deadline = nowMs() + timeoutMs;
    while (!eof_) {
        const long long left = deadline - nowMs();
        if (left <= 0) break;
        readSome(static_cast<int>(left));
    }
    std::string out = buffer_.substr(consumed_);
    consumed_ = buffer_.size();
    return out;
}

// A file that cannot be opened reads as an empty string.
std::string EngineProcess::readFile(const std::string& name) const {
    std::ifstream f(std::filesystem::path(dir_) / name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return foldLineEnds(ss.str());
}

std::string foldLineEnds(std::string text) {
    if (!kFoldLineEnds) return text;
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Dropping a CR leaves kept behind i, so the text can be compacted in place without
        // overwriting bytes still to be read.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        text[kept++] = text[i];
    }
    text.resize(kept);
    return text;
}

std::filesystem::path utf8Path(const std::string& name) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name.data()), name.size()));
}

void EngineProcess::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream f(std::filesystem::path(dir_) / name, std::ios::binary);
    f << content;
}

RunResult runEngine(const std::string& input, std::initializer_list<std::string> args,
                    std::initializer_list<std::pair<std::string, std::string>> files, int timeoutMs) {
    EngineProcess e(args, files);
    e.send(input);
    e.closeInput();
    RunResult r;
    // The output is drained before waiting, because an engine blocked on a full pipe would not
    // end. Each of the two steps has the whole timeout to itself.
    r.output = e.readToEnd(timeoutMs);
    r.status = e.wait(timeoutMs);
    return r;
}

std::string startupText() {
    return "\nnumelem = 666666\nHash size 16000 kB\n"
           "\nVorn by Brenholt\n------------\nVersion v62.2 RT\n08-07-08 Build\n"
           "Vorn Homepage:\nhttps://vorn-engine.example.org/\n\n"
           "Nightrider variant version [Quennick 28-06-08]\n\n";
}
