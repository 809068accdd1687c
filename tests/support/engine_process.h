// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built engine as a child process with pipes, in a fresh temporary working
// directory, the way an interface does. Every read has a timeout. On Windows the pipes
// are the system's own, as a GUI makes them, and CR LF in the output reads as LF.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EngineProcess {
public:
    // Starts the engine with `args` in a new temporary directory; `files` are written
    // there first as name/content pairs. With `captureErrors` the engine's standard
    // error goes to a file there (see errors()); otherwise it is this process's own.
    explicit EngineProcess(std::initializer_list<std::string> args = {},
                           std::initializer_list<std::pair<std::string, std::string>> files = {},
                           bool captureErrors = false);
    EngineProcess(const std::vector<std::string>& args, bool captureErrors);
    // Starts the engine once `prepare` has made, in the new directory it is given, what a
    // plain file cannot be (a folder, a named pipe, a sparse file).
    explicit EngineProcess(const std::function<void(const std::string& directory)>& prepare);
    // Starts a further engine in the working directory of `as`, which keeps it; the two
    // then share their files, as two engines started in one folder do.
    struct SameDirectory {
        const EngineProcess& as;
    };
    explicit EngineProcess(SameDirectory shared);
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
    bool ended() const { return status_ != -2; }
    // Sends the interrupt signal an interface may send; false where there is none.
    bool interrupt();

    // All output so far, byte for byte, line ends as the engine wrote them.
    const std::string& rawOutput() const { return raw_; }
    std::string errors() const { return readFile(kErrorFile); }

    const std::string& directory() const { return dir_; }
    // A text file of the working directory, its line ends read as the output's are.
    std::string readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& content) const;

private:
    static constexpr const char* kErrorFile = "stderr.txt";
    struct Child;  // the system's handles, in engine_process_posix.cpp or _windows.cpp
    struct ChildDeleter {
        void operator()(Child* child) const;
    };

    void start(const std::vector<std::string>& args, bool captureErrors);
    bool readSome(int timeoutMs);
    void append(const char* bytes, size_t n);  // what readSome got
    void markEnd();                            // readSome saw the end of the output
    std::unique_ptr<Child, ChildDeleter> child_;
    std::string dir_;
    bool ownsDir_ = true;  // removed with everything in it at the end
    std::string raw_;
    std::string buffer_;
    size_t consumed_ = 0;
    bool eof_ = false;
    bool pendingReturn_ = false;  // a CR held back until the next byte shows what it is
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

// `text` with CR LF read as LF where the engine's text-mode output writes CR LF
// (Windows); unchanged elsewhere.
std::string foldLineEnds(std::string text);

// A UTF-8 name as a path, on every system (a plain string would be read in the code
// page on Windows).
std::filesystem::path utf8Path(const std::string& name);

// Sets (or, with a null value, removes) a variable of this process's environment,
// which the engines it starts then inherit.
void setEnvironment(const char* name, const char* value);

#ifdef _WIN32
// Starts vorn.exe, found beside this test program, with `args` in `directory` on the
// given standard handles (inheritable); its process handle, or null.
void* startEngineProcess(const std::vector<std::string>& args, const std::string& directory, void* in, void* out,
                         void* err);
#else
// In a forked child: replaces the process with the engine run with `args`.
[[noreturn]] void execEngine(const std::vector<std::string>& args);
#endif
