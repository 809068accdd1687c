// Vorn: with no arguments the engine talks UCI or XBoard on standard input and output;
// with arguments it runs one of the tools for testing and measuring it.
#include "driver/driver.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    platform::openStandardDescriptors();
    platform::utf8Arguments(argc, argv);
    if (argc < 2) return runEngine();
    return runCommand(argc - 1, argv + 1);
}
