// SPDX-License-Identifier: GPL-3.0-or-later
// The classic evaluation's entry points answered by the strong evaluation, so that the
// classic search plays on the strong one's scores (vorn_evalprobe). The interface's
// three evaluation weights are kept but read by nothing.
#include "eval/eval.h"
#include "strongeval/strongeval.h"

EvalWeights evalWeights;

void setDefaultWeights() { evalWeights = EvalWeights{}; }

int evaluate() { return strongeval::evaluate(); }

int evaluateUncached() { return strongeval::evaluateUncached(); }

void clearEvalCache() { strongeval::clearCache(); }
