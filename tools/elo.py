#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Wins, draws and losses of one engine in PGN files, and the Elo difference they show
with its 95 % error (normal approximation over the per-game scores).

    tools/elo.py GAMES.pgn [MORE.pgn ...] NAME
"""
import math
import re
import sys


def tally(paths, name):
    w = d = l = 0
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for game in re.split(r"\n(?=\[Event )", text):
            white = re.search(r'\[White "([^"]*)"\]', game)
            black = re.search(r'\[Black "([^"]*)"\]', game)
            result = re.search(r'\[Result "([^"]*)"\]', game)
            if not (white and black and result) or name not in (white.group(1), black.group(1)):
                continue
            r = result.group(1)
            if r == "1/2-1/2":
                d += 1
            elif r in ("1-0", "0-1"):
                won = (r == "1-0") == (white.group(1) == name)
                w, l = (w + 1, l) if won else (w, l + 1)
    return w, d, l


def elo(score):
    # A score of 0 or 1 has no finite difference: it counts as one in a million off.
    score = min(max(score, 1e-6), 1 - 1e-6)
    return -400 * math.log10(1 / score - 1)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: elo.py GAMES.pgn [MORE.pgn ...] NAME")
    w, d, l = tally(sys.argv[1:-1], sys.argv[-1])
    n = w + d + l
    if n == 0:
        sys.exit("no games of " + sys.argv[-1])
    s = (w + d / 2) / n
    var = (w * (1 - s) ** 2 + d * (0.5 - s) ** 2 + l * s ** 2) / n
    margin = 1.96 * math.sqrt(var / n)
    lo, hi = s - margin, s + margin
    mid = elo(s)
    print(f"{sys.argv[-1]}: {n} games, +{w} ={d} -{l}, score {100 * s:.1f} %, "
          f"Elo {mid:+.1f} +- {(elo(hi) - elo(lo)) / 2:.1f} (95 %)")


if __name__ == "__main__":
    main()
