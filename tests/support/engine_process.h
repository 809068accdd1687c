// Runs the built engine as a child process with pipes, in a fresh temporary working
// directory, the way an interface does. Every read has a timeout.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class EngineProcess {
public:
    // Starts the engine with `args` in a new temporary directory; `files` are written
    // there first as name/content pairs.
    explicit EngineProcess(std::initializer_list<std::string> args = {},
                           std::initializer_list<std::pair<std::string, std::string>> files = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& text);  // written as is: add "\n" yourself
    void closeInput();

    // Reads until the output so far contains `text`; returns everything read since the
    // last call (or all of it, on timeout). `found` tells whether the text appeared.
    std::string readUntil(const std::string& text, int timeoutMs = 10000, bool* found = nullptr);
    // Reads until the engine closes its output; returns what was read since the last call.
    std::string readToEnd(int timeoutMs = 10000);
    // Waits for the process to end: its exit status, or -1 on timeout or a signal.
    int wait(int timeoutMs = 10000);

    const std::string& directory() const { return dir_; }
    std::string readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& content) const;

private:
    bool readSome(int timeoutMs);
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string dir_;
    std::string buffer_;
    size_t consumed_ = 0;
    bool eof_ = false;
    int status_ = -2;
};

// Output of a run that gets all of `input` at once and then end of input.
struct RunResult {
    std::string output;
    int status;
};
RunResult runEngine(const std::string& input, std::initializer_list<std::string> args = {},
                    std::initializer_list<std::pair<std::string, std::string>> files = {}, int timeoutMs = 20000);

// The exact start-up text of the engine with the default 16 MB table and no book.
std::string startupText();

// In a forked child: replaces the process with the engine run with `args`.
[[noreturn]] void execEngine(const std::vector<std::string>& args);
