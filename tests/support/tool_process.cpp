#include "support/tool_process.h"

#include "support/engine_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ScratchDir::ScratchDir() {
    char pattern[] = "/tmp/vorn-tool-XXXXXX";
    const char* d = mkdtemp(pattern);
    if (!d) throw std::runtime_error("mkdtemp failed");
    dir_ = d;
}

ScratchDir::~ScratchDir() {
    const std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
    std::ofstream f(dir_ + "/" + name, std::ios::binary);
    f << content;
}

std::string ScratchDir::read(const std::string& name) const {
    std::ifstream f(dir_ + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> ScratchDir::list() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir_.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

ToolRun runToolIn(const ScratchDir& dir, const std::vector<std::string>& args, const ToolOptions& options) {
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        if (options.fileSizeLimit > 0) {
            if (options.ignoreSizeSignal) signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execEngine(args);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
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
        pollfd p[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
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
    while (waitpid(pid, &st, WNOHANG) == 0) {
        if (nowMs() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            return run;
        }
        usleep(2000);
    }
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : -1;
    return run;
}
