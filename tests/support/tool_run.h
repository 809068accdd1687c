// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one of the engine's command-line tools to its end, as a shell script would.
#pragma once

#include <string>
#include <vector>

struct ToolResult {
    int status;  // exit status; 124 when the tool outlived its time, -1 on a signal
    std::string out, err;
};

// Runs the built binary with `args`, no input, in a fresh temporary directory that is
// removed afterwards; standard output and standard error apart.
ToolResult runTool(const std::vector<std::string>& args, int timeoutSeconds = 120);
