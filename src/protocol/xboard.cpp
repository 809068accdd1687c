#include <cstdlib>

#include "driver/driver.h"
#include "protocol/protocol.h"

void xboardLoop() { quitProgram(); }
void printBoard() {}
