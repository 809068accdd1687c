#include "search/search.h"

SearchLimits limits;
SearchOptions searchOptions;
int stopSearch;
double alloctime;

namespace {
constexpr double UNTIMED = 128000000;
}

void resetLimits() { limits = SearchLimits{}; }

// An increment never given takes part with its value -1.
double allotTime() {
    const bool white = pos.side == WHITE;
    const double own = white ? limits.wtime : limits.btime;
    const double inc = white ? limits.winc : limits.binc;
    if (limits.depth != -1) return UNTIMED;
    if (limits.movetime > -1) return limits.movetime - 200;
    if (limits.wtime < 0 || limits.btime < 0 || limits.infinite == 1) return UNTIMED;
    if (limits.movestogo > 0) return (own + limits.movestogo * inc) / limits.movestogo - 999;
    return own / 30 + inc;
}
