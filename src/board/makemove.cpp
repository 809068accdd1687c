// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/board.h"
#include "board/rules.h"

using namespace boardrules;

// Compiles the shared makemove text at file scope, with BOARD_LOCAL as static.
#define BOARD_LOCAL static
#include "board/makemove.inc"
#undef BOARD_LOCAL
