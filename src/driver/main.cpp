// Vorn: with no arguments the engine talks UCI or XBoard on standard input and output;
// the arguments below run the tools for testing and measuring it.
#include <cstdio>
#include <cstring>

#include "driver/driver.h"

int runPerftCommand(int argc, char** argv);
int runEvalCommand(int argc, char** argv);
int runEvalBench();
int runBenchCommand(int argc, char** argv);

namespace {
void usage() {
    std::fputs("usage: vorn                      start the engine (UCI or XBoard on stdin/stdout)\n"
               "       vorn perft DEPTH [FEN]    count leaf paths of legal moves\n"
               "       vorn eval [FEN]           static evaluation for the side to move\n"
               "       vorn evalbench            evaluations per second\n"
               "       vorn bench [DEPTH]        fixed-depth searches, node total and speed\n",
               stderr);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return runEngine();
    const char* command = argv[1];
    if (std::strcmp(command, "perft") == 0) return runPerftCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "eval") == 0) return runEvalCommand(argc - 2, argv + 2);
    if (std::strcmp(command, "evalbench") == 0) return runEvalBench();
    if (std::strcmp(command, "bench") == 0) return runBenchCommand(argc - 2, argv + 2);
    usage();
    return 2;
}
