#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Games per second of `vorn book build` over 10,000 random legal games of 100 plies, as
# PGN and as move lists, with the default 16 plies and with all 100: the median of five
# runs of each (wall time, the writing of the book included).
#
#     tools/book_bench.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$build/vorn_bookgen" 10000 100 pgn > "$dir/games.pgn"
"$build/vorn_bookgen" 10000 100 moves > "$dir/games.txt"
for plies in 16 100; do
  for f in games.pgn games.txt; do
    for run in 1 2 3 4 5; do
      start=$(date +%s%N)
      "$build/vorn" book build "$dir/book.bin" "$dir/$f" --plies "$plies" > /dev/null
      end=$(date +%s%N)
      echo $(( (end - start) / 1000 ))
    done | sort -n | sed -n 3p |
      awk -v f="$f" -v p="$plies" '{ printf "%s, %d plies: %.0f games/second (%.0f ms)\n", f, p, 1e10 / $1, $1 / 1000 }'
  done
done
