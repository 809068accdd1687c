// SPDX-License-Identifier: GPL-3.0-or-later
// The engine harness on POSIX: fork and exec with two pipes, poll for the output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/engine_process.h"

// The value -1 marks a process not started or a pipe end not open; send(), closeInput() and the
// destructor test for it.
struct EngineProcess::Child {
    pid_t pid = -1;
    int in = -1, out = -1;
};

void execEngine(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VORN_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The pointers in argv borrow from args, which stays alive up to here. execv returns only on
    // failure, and _exit then leaves without running the exit handlers or flushing the stream
    // buffers copied from the test program.
    execv(VORN_BINARY, argv.data());
    _exit(127);
}

void EngineProcess::ChildDeleter::operator()(Child* child) const { delete child; }

void EngineProcess::start(const std::vector<std::string>& args, bool captureErrors) {
    child_.reset(new Child);
    // Writing to an engine that has ended must make write() fail in send(), not kill the test
    // program. An ignored signal stays ignored across exec, so the engine inherits this.
    signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
    const std::string errorPath = dir_ + "/" + kErrorFile;
    child_->pid = fork();
    if (child_->pid < 0) throw std::runtime_error("fork failed");
    if (child_->pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // The child must not keep the writing end of its own input, or it would never see that
        // input end.
        close(toChild[0]);
        close(toChild[1]);
        close(fromChild[0]);
        close(fromChild[1]);
        if (captureErrors) {
            const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err < 0) _exit(127);
            dup2(err, 2);
            close(err);
        }
        if (chdir(dir_.c_str()) != 0) _exit(127);
        execEngine(args);
    }
    close(toChild[0]);
    // Likewise, while the parent held this writing end, read() would never report the end of the
    // engine's output.
    close(fromChild[1]);
    child_->in = toChild[1];
    child_->out = fromChild[0];
}

EngineProcess::~EngineProcess() {
    closeInput();
    if (child_->pid > 0 && status_ == -2) {
        // wait() gives -1 both on timeout and for a death by signal, but only a timeout leaves
        // status_ at -2. A child already reaped must not be signalled, as its pid may belong to
        // another process.
        if (wait(2000) == -1 && status_ == -2) {
            kill(child_->pid, SIGKILL);
            waitpid(child_->pid, nullptr, 0);
        }
    }
    if (child_->out >= 0) close(child_->out);
    std::error_code ec;
    if (ownsDir_) std::filesystem::remove_all(dir_, ec);
}

void EngineProcess::send(const std::string& text) {
    size_t off = 0;
    // write() may take just part of the text, so the rest is offered again from off. After
    // closeInput() nothing is sent.
    while (child_->in >= 0 && off < text.size()) {
        ssize_t n = write(child_->in, text.data() + off, text.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
}

void EngineProcess::closeInput() {
    if (child_->in >= 0) close(child_->in);
    child_->in = -1;
}

bool EngineProcess::readSome(int timeoutMs) {
    if (eof_) return false;
    pollfd p{child_->out, POLLIN, 0};
    // poll also wakes when the engine closes its end; read() then gives 0, which marks the end.
    // False thus means timeout or end, and eof_ tells which.
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char chunk[4096];
    ssize_t n = read(child_->out, chunk, sizeof chunk);
    if (n <= 0) {
        markEnd();
        return false;
    }
    append(chunk, static_cast<size_t>(n));
    return true;
}

int EngineProcess::wait(int timeoutMs) {
    // A child can be reaped once, so its status is kept for later calls. An exit with 3 gives 3, a
    // death by signal gives -1; a timeout stores nothing, and a later call can wait again.
    if (status_ != -2) return status_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs * VORN_TIMEOUT_SCALE);
    for (;;) {
        int st = 0;
        pid_t r = waitpid(child_->pid, &st, WNOHANG);
        if (r == child_->pid) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        usleep(5000);
    }
}

bool EngineProcess::interrupt() { return child_->pid > 0 && kill(child_->pid, SIGINT) == 0; }

void setEnvironment(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}
