#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with Clang's libFuzzer (AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs them all at once, each for SECONDS (default 60), from its corpus
# in tests/fuzz/corpus/ and the inputs of earlier findings in tests/fuzz/regressions/.
# Fails on any finding; the input that shows it is left in build-fuzz/findings/. Once the
# fault is mended, copy that input to tests/fuzz/regressions/NAME/: the ordinary test
# suite replays it from then on.
#
# With `merge`, each corpus takes in the inputs that runs left in build-fuzz/corpus/NAME
# and is cut down to its minimal set (libFuzzer's -merge=1): only inputs that add coverage
# stay in tests/fuzz/corpus/NAME, under the names they had.
#
#   tools/fuzz.sh [SECONDS [NAME...]]      NAME: fen movetext book settings uci xboard gamefile
#                                          strong_uci strong_xboard
#   tools/fuzz.sh merge [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=run
if [ "${1:-}" = merge ]; then
  mode=merge
else
  seconds=${1:-60}
fi
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fen movetext book settings uci xboard gamefile strong_uci strong_xboard)

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DVORN_FUZZ=ON -DVORN_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"${JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}"

if [ "$mode" = merge ]; then
  for t in "${targets[@]}"; do
    corpus="$root/tests/fuzz/corpus/$t"
    found="$root/build-fuzz/corpus/$t"
    minimal="$root/build-fuzz/merge/$t"
    rm -rf "$minimal"
    mkdir -p "$minimal" "$found"
    before=$(find "$corpus" -type f | wc -l)
    "build-fuzz/${t}_fuzz" -merge=1 -timeout=30 -close_fd_mask=1 "$minimal" "$corpus" "$found" \
      >"build-fuzz/$t-merge.log" 2>&1 || { tail -20 "build-fuzz/$t-merge.log"; exit 1; }
    # The merge names what it keeps by content; an input already in the corpus keeps its
    # own name, and one that adds nothing leaves.
    for f in "$corpus"/*; do
      [ -f "$f" ] || continue
      h=$(sha1sum <"$f" | cut -d' ' -f1)
      if [ -f "$minimal/$h" ]; then
        rm "$minimal/$h"
      else
        rm "$f"
      fi
    done
    for f in "$minimal"/*; do
      [ -f "$f" ] && mv "$f" "$corpus/"
    done
    echo "merge $t: $before inputs, $(find "$corpus" -type f | wc -l) kept"
  done
  exit 0
fi

mkdir -p build-fuzz/findings
declare -A pids
for t in "${targets[@]}"; do
  # The targets change their working directory: every path they get is absolute.
  dirs=("$root/build-fuzz/corpus/$t" "$root/tests/fuzz/corpus/$t")
  [ -d "tests/fuzz/regressions/$t" ] && dirs+=("$root/tests/fuzz/regressions/$t")
  mkdir -p "build-fuzz/corpus/$t"
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=("-dict=$root/tests/fuzz/$t.dict")
  nice "build-fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=30 -close_fd_mask=1 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$root/build-fuzz/findings/$t-" "${dirs[@]}" \
    >"build-fuzz/$t.log" 2>&1 &
  pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
  status=0
  wait "${pids[$t]}" || status=$?
  runs=$(grep -a 'stat::number_of_executed_units' "build-fuzz/$t.log" | awk '{print $2}')
  cov=$(grep -a '^#[0-9]' "build-fuzz/$t.log" | tail -1 | grep -o 'cov: [0-9]* ft: [0-9]*' || true)
  echo "fuzz $t: ${runs:-?} runs, ${cov:-no coverage line} (edges and features), exit $status"
  if [ "$status" -ne 0 ]; then
    failed=1
    tail -40 "build-fuzz/$t.log"
  fi
done
if compgen -G "build-fuzz/findings/*" >/dev/null; then
  echo "findings:"; ls -l build-fuzz/findings
  failed=1
fi
exit $failed
