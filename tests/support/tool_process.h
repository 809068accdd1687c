// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built program as a command-line tool the way a shell does, in a scratch
// folder that outlives the run (runTool of tool_run.h uses a fresh one each time):
// standard input from a string, standard output and standard error captured apart,
// a limit on the size of the files it writes, a timeout on the whole run.
#pragma once

#include <string>
#include <vector>

// A fresh temporary folder, removed with everything in it at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return dir_; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    // Names of the entries in the folder, sorted; names here are UTF-8 on every system.
    std::vector<std::string> list() const;

private:
    std::string dir_;
};

struct ToolRun {
    std::string out, err;
    int status;  // the exit status; -1 on timeout, -(signal) when a signal ended it
};

struct ToolOptions {
    std::string input;            // standard input, then its end
    long fileSizeLimit = 0;       // bytes any file it writes may reach; 0 for no limit
    long memoryLimit = 0;         // bytes of address space it may take; 0 for no limit (POSIX only)
    bool ignoreSizeSignal = true; // with a limit: a write beyond it fails instead of killing
    int timeoutMs = 60000;        // multiplied by VORN_TIMEOUT_SCALE
    std::vector<int> closed;      // standard descriptors it starts without, as ">&-" leaves them (POSIX)
    // Run by the user "nobody" when started by root, whom no file mode stops (POSIX only;
    // status 127 when the program cannot be started so).
    bool unprivileged = false;
};

// The id of this test process.
unsigned long long testProcessId();

ToolRun runToolIn(const ScratchDir& dir, const std::vector<std::string>& args, const ToolOptions& options = {});
