// SPDX-License-Identifier: GPL-3.0-or-later
// The strong engine's static evaluation: a parameter set of its own, so that tuning it
// never moves the classic engine's scores.
#pragma once

namespace strongeval {

// The score in centipawns for the side to move, within +-MAX_EVAL.
int evaluate();

}  // namespace strongeval
