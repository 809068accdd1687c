// SPDX-License-Identifier: GPL-3.0-or-later
// Vorn: with no arguments the engine talks UCI or XBoard on standard input and output;
// with arguments it runs one of the tools for testing and measuring it. `--strong` first
// chooses the strong engine instead of the classic one, for play and for its tools.
#include <cstring>

#include "datagen/datagen.h"
#include "driver/driver.h"
#include "platform/platform.h"
#include "strong/strong.h"

int main(int argc, char** argv) {
    platform::openStandardDescriptors();
    platform::utf8Arguments(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--strong") == 0 && std::strcmp(argv[2], "datagen") == 0)
        return datagen::run(argc - 3, argv + 3);
    if (argc >= 2 && std::strcmp(argv[1], "--strong") == 0) return strong::run(argc - 2, argv + 2);
    if (argc < 2) return runEngine();
    return runCommand(argc - 1, argv + 1);
}
