#include "support/tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

ToolResult runTool(const std::vector<std::string>& args, int timeoutSeconds) {
    char dir[] = "/tmp/vorn-tool-XXXXXX";
    if (!mkdtemp(dir)) return {-1, "", "mkdtemp failed"};
    const std::string d = dir;
    // timeout(1) ends a tool that spins, so that the test reports it instead of hanging.
    std::string cmd = "cd '" + d + "' && timeout -k 5 " + std::to_string(timeoutSeconds * VORN_TIMEOUT_SCALE) +
                      " '" VORN_BINARY "'";
    for (const std::string& a : args) cmd += " '" + a + "'";
    cmd += " </dev/null >out.txt 2>err.txt";
    const int raw = std::system(cmd.c_str());
    auto slurp = [&](const char* name) {
        std::ifstream f(d + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    ToolResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp("out.txt"), slurp("err.txt")};
    if (std::system(("rm -rf '" + d + "'").c_str()) != 0) r.err += "\n(temporary directory left behind)";
    return r;
}
