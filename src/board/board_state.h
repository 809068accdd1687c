// SPDX-License-Identifier: GPL-3.0-or-later
// A position of its own with the board's operations on it, for a search thread: the
// same generation, make/take back and attack test as the one global position's (the
// same source text, compiled here as members), so that threads never share a board.
#pragma once

#include <cstring>

#include "board/board.h"
#include "board/rules.h"

namespace boardrules {

struct BoardState {
    Position pos;
    UndoRecord undoList[UNDO_LIST_SIZE];
    int undoCount = 0;

    // Takes over the global position and its game record.
    void copyGlobal() {
        std::memcpy(static_cast<void*>(&pos), &::pos, sizeof pos);
        std::memcpy(static_cast<void*>(undoList), ::undoList, sizeof(UndoRecord) * static_cast<size_t>(::undoCount));
        undoCount = ::undoCount;
    }

#define VORN_BOARD_MEMBERS
#define BOARD_LOCAL
#include "board/attack.inc"
#include "board/material.inc"
#include "board/movegen.inc"
#include "board/makemove.inc"
#undef BOARD_LOCAL
#undef VORN_BOARD_MEMBERS
};

}  // namespace boardrules

using boardrules::BoardState;
