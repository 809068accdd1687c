#!/usr/bin/env bash
# Builds the fuzz targets with Clang's libFuzzer (AddressSanitizer, UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs them all at once, each for SECONDS (default 60), from its corpus
# in tests/fuzz/corpus/ and the inputs of earlier findings in tests/fuzz/regressions/.
# Fails on any finding; the input that shows it is left in build-fuzz/findings/. Once the
# fault is mended, copy that input to tests/fuzz/regressions/NAME/: the ordinary test
# suite replays it from then on.
#
#   tools/fuzz.sh [SECONDS [NAME...]]      NAME: fen movetext book settings uci xboard gamefile
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fen movetext book settings uci xboard gamefile)

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DVORN_FUZZ=ON -DVORN_TESTS=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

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
