// SPDX-License-Identifier: GPL-3.0-or-later
// For now the strong engine scores positions as the classic one does; its own tuned
// parameters replace this.
#include "strongeval/strongeval.h"

#include "eval/eval.h"

namespace strongeval {

int evaluate() { return evaluateUncached(); }

}  // namespace strongeval
