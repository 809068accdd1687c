// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tool_process.h"

#include "support/engine_process.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <thread>
#else
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// Runs the built program as a child process inside a scratch folder and collects its output, error
// text and exit status. A ScratchDir makes the folder, carries files in and out and deletes it at
// the end, so it has to outlive the runs that use it. runToolIn exists once for POSIX, with fork
// and a poll loop, and once for Windows, with a thread for each stream. Both feed the input while
// they drain the outputs, since a full pipe on either side would otherwise block parent and child
// against each other.
ScratchDir::ScratchDir() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && dir_.empty(); ++attempt) {
        const fs::path d = fs::temp_directory_path() / ("vorn-tool-" + std::to_string(random()));
        std::error_code ec;
        // create_directory gives true only for a folder it has just made, so a name already taken
        // leads to another try and is never shared.
        if (fs::create_directory(d, ec)) dir_ = d.string();
    }
    if (dir_.empty()) throw std::runtime_error("no scratch folder could be made");
}

ScratchDir::~ScratchDir() {
    // The error_code form does not throw on a failed removal, which matters in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
    std::ofstream f(std::filesystem::path(dir_) / utf8Path(name), std::ios::binary);
    f << content;
}

std::string ScratchDir::read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream f(std::filesystem::path(dir_) / utf8Path(name), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> ScratchDir::list() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ec)) {
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

unsigned long long testProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long long>(getpid());
#endif
}

#ifndef _WIN32

namespace {

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ToolRun runToolIn(const ScratchDir& dir, const std::vector<std::string>& args, const ToolOptions& options) {
    // Writing to a child that has closed its input would otherwise kill the test process; now
    // write returns an error and the loop below closes the pipe.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // Once the ends sit on 0, 1 and 2 the originals must go: a child still holding in[1] would
        // never see the end of its own input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        for (int fd : options.closed) close(fd);
        if (options.unprivileged && geteuid() == 0) {
            const uid_t nobody = 65534;
            // Groups go first and the user last, because after setuid the process may no longer
            // change its groups.
            if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(127);
        }
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        // The limits are set after the fork, so they bind the child and not the test process.
        if (options.memoryLimit > 0) {
            const rlimit limit{static_cast<rlim_t>(options.memoryLimit), static_cast<rlim_t>(options.memoryLimit)};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (options.fileSizeLimit > 0) {
            if (options.ignoreSizeSignal) signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execEngine(args);
    }
    // While the parent held the child's writing ends, out[0] and err[0] would never report their
    // end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A blocking write of a long input could stall here while the child waits for its output to be
    // read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);

    ToolRun run{"", "", -1};
    size_t sent = 0;
    int inFd = in[1];
    if (options.input.empty()) {
        close(inFd);
        inFd = -1;
    }
    int outFd = out[0], errFd = err[0];
    const long long deadline = nowMs() + static_cast<long long>(options.timeoutMs) * VORN_TIMEOUT_SCALE;
    while ((outFd >= 0 || errFd >= 0) && nowMs() < deadline) {
        // poll skips a negative descriptor and reports no events for it, so closed streams can
        // stay in the array.
        pollfd p[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        // The deadline may pass after the loop's test, and a negative timeout would make poll wait
        // without end; hence at least 1 ms.
        if (poll(p, 3, static_cast<int>(std::max(1LL, deadline - nowMs()))) <= 0) continue;
        char chunk[65536];
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(p[i].fd, chunk, sizeof chunk);
            if (n <= 0) {
                close(p[i].fd);
                (i == 0 ? outFd : errFd) = -1;
            } else {
                (i == 0 ? run.out : run.err).append(chunk, static_cast<size_t>(n));
            }
        }
        if (inFd >= 0 && (p[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(inFd, options.input.data() + sent, options.input.size() - sent);
            // A write may take just a part: if 65536 of 100000 bytes go first, the next one offers
            // the remaining 34464.
            if (n > 0) sent += static_cast<size_t>(n);
            if (n < 0 || sent == options.input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    for (int fd : {inFd, outFd, errFd})
        if (fd >= 0) close(fd);
    int st = 0;
    // The outputs may close before the process ends, so it is polled every 2 ms until the same
    // deadline. A killed run keeps the text read so far and status -1.
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (nowMs() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return run;
        }
        usleep(2000);
    }
    // An exit with 3 gives 3, and death by SIGKILL gives -9.
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : -1;
    return run;
}

#else

namespace {

// Everything the pipe gives until its writer closes it.
void drain(HANDLE pipe, std::string& into) {
    char chunk[65536];
    DWORD n = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &n, nullptr) && n > 0) into.append(chunk, n);
}

}  // namespace

// Three pipes and a thread for each stream, as anonymous pipes cannot be polled. Files
// have no size limit here: the tests that need one do not run on Windows.
ToolRun runToolIn(const ScratchDir& dir, const std::vector<std::string>& args, const ToolOptions& options) {
    ToolRun run{"", "", -1};
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !CreatePipe(&errRead, &errWrite, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    // The child must not inherit the parent's ends; a copy of inWrite in the child would keep its
    // input open for good.
    for (HANDLE own : {inWrite, outRead, errRead}) SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
    const HANDLE process = startEngineProcess(args, dir.path(), inRead, outWrite, errWrite);
    // With these copies closed, the drains end when the child's side closes.
    for (HANDLE theirs : {inRead, outWrite, errWrite}) CloseHandle(theirs);
    if (!process) {
        for (HANDLE own : {inWrite, outRead, errRead}) CloseHandle(own);
        throw std::runtime_error("CreateProcess failed");
    }

    std::thread feeder([&] {
        DWORD n = 0;
        for (size_t sent = 0; sent < options.input.size(); sent += n) {
            const DWORD size = static_cast<DWORD>(std::min<size_t>(options.input.size() - sent, 1 << 16));
            if (!WriteFile(inWrite, options.input.data() + sent, size, &n, nullptr) || n == 0) break;
        }
        CloseHandle(inWrite);
    });
    std::thread errors([&] { drain(errRead, run.err); });
    std::thread output([&] { drain(outRead, run.out); });
    const long long timeout = static_cast<long long>(options.timeoutMs) * VORN_TIMEOUT_SCALE;
    const bool ended = WaitForSingleObject(process, static_cast<DWORD>(timeout)) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process, 1);  // its pipes close, and the threads end
    // The threads write to run and use the handles, so all three are joined before either is
    // touched again.
    feeder.join();
    errors.join();
    output.join();
    run.out = foldLineEnds(std::move(run.out));
    run.err = foldLineEnds(std::move(run.err));
    DWORD code = 0;
    // After a timeout the status stays -1, whatever code TerminateProcess set.
    if (ended && GetExitCodeProcess(process, &code)) run.status = static_cast<int>(code);
    CloseHandle(process);
    CloseHandle(outRead);
    CloseHandle(errRead);
    return run;
}

#endif
