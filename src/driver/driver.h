// SPDX-License-Identifier: GPL-3.0-or-later
// The engine driver, the top of the program: start-up, the command line and its tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "book/book.h"

// ---------------------------------------------------------------------------------
// Start-up and the command-line tools
// ---------------------------------------------------------------------------------

// For the command-line tools: the start-up tables, then the position of the FEN made
// of `argc` words (the start position when there are none). False when it is refused.
bool setUpFromWords(int argc, char** argv);

void printBanner();

// The command line's usage text, to `out`: standard output for --help, standard error
// after an argument that is not understood.
void printUsage(std::FILE* out);
// One line, "vorn" and the version of the build.
void printVersion();
// Start-up and the protocol selection loop; returns the exit status.
int runEngine();

// The tool named by argv[0], with its arguments after it, or --help, -h or --version
// alone; returns the exit status (2 with the usage text on standard error for an
// unknown tool or bad arguments).
int runCommand(int argc, char** argv);
// `vorn perft DEPTH [FEN words...]`: leaf paths divided by root move.
int runPerftCommand(int argc, char** argv);
// `vorn eval [FEN words...]`: "eval <score>" for the side to move, default weights.
int runEvalCommand(int argc, char** argv);
// `vorn evalbench`: "Evaluations: N" and "Evaluations/second: R" over fixed positions.
int runEvalBench();
// `vorn bench [DEPTH]`: fixed-depth searches, the node total and the speed.
int runBenchCommand(int argc, char** argv);

// ---------------------------------------------------------------------------------
// The book tool: `vorn book build` and `vorn book show`
// ---------------------------------------------------------------------------------

// `vorn book ...`: the words after "book"; returns the exit status.
int runBookCommand(int argc, char** argv);

// `vorn analyse GAMES [options]`: the games of a file annotated by the strong engine;
// returns the exit status (0, 1 when a game was skipped or nothing could be written, 2
// for bad arguments).
int runAnalyseCommand(int argc, char** argv);
