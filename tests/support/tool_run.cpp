// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/tool_run.h"

#include "support/engine_process.h"

ToolResult runTool(const std::vector<std::string>& args, int timeoutSeconds) {
    EngineProcess e(args, true);
    e.closeInput();
    ToolResult r;
    r.out = e.readToEnd(timeoutSeconds * 1000);
    r.status = e.wait(5000);  // its output has ended, or the time is up
    // A tool that spins is reported, and then ended with the harness.
    if (r.status == -1 && !e.ended()) r.status = 124;
    r.err = e.errors();
    return r;
}
