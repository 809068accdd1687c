#include "support/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / VORN_TIMEOUT_SCALE;
}

std::string makeTempDir() {
    char pattern[] = "/tmp/vorn-e2e-XXXXXX";
    const char* d = mkdtemp(pattern);
    if (!d) throw std::runtime_error("mkdtemp failed");
    return d;
}

}  // namespace

void execEngine(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VORN_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VORN_BINARY, argv.data());
    _exit(127);
}

EngineProcess::EngineProcess(std::initializer_list<std::string> args,
                             std::initializer_list<std::pair<std::string, std::string>> files)
    : dir_(makeTempDir()) {
    for (const auto& [name, content] : files) writeFile(name, content);
    signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        if (chdir(dir_.c_str()) != 0) _exit(127);
        execEngine(std::vector<std::string>(args));
    }
    close(toChild[0]);
    close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
}

EngineProcess::~EngineProcess() {
    closeInput();
    if (pid_ > 0 && status_ == -2) {
        if (wait(2000) == -1 && status_ == -2) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    if (out_ >= 0) close(out_);
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
}

void EngineProcess::send(const std::string& text) {
    size_t off = 0;
    while (in_ >= 0 && off < text.size()) {
        ssize_t n = write(in_, text.data() + off, text.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
}

void EngineProcess::closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

bool EngineProcess::readSome(int timeoutMs) {
    if (eof_) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

std::string EngineProcess::readUntil(const std::string& text, int timeoutMs, bool* found) {
    const long long deadline = nowMs() + timeoutMs;
    bool ok = false;
    for (;;) {
        if (buffer_.find(text, consumed_) != std::string::npos) {
            ok = true;
            break;
        }
        const long long left = deadline - nowMs();
        if (left <= 0 || eof_) break;
        readSome(static_cast<int>(left));
    }
    if (found) *found = ok;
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

int EngineProcess::wait(int timeoutMs) {
    if (status_ != -2) return status_;
    const long long deadline = nowMs() + timeoutMs;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            return status_;
        }
        if (nowMs() >= deadline) return -1;
        usleep(5000);
    }
}

std::string EngineProcess::readFile(const std::string& name) const {
    std::ifstream f(dir_ + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void EngineProcess::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream f(dir_ + "/" + name, std::ios::binary);
    f << content;
}

RunResult runEngine(const std::string& input, std::initializer_list<std::string> args,
                    std::initializer_list<std::pair<std::string, std::string>> files, int timeoutMs) {
    EngineProcess e(args, files);
    e.send(input);
    e.closeInput();
    RunResult r;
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
