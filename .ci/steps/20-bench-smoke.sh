#!/usr/bin/env bash
# Proves the benchmark binary of the ci-gcc build runs: every benchmark at N = 1,000, briefly.
# No timing is judged here; a benchmark that reports an error (a floor that disagrees with the
# library, a frame that allocates) fails the step. Figures come from scripts/bench.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."

bin=build/ci-gcc/bench/tarn_ui_bench
if [ ! -x "$bin" ]; then
  cmake --preset ci-gcc >/dev/null
  cmake --build --preset ci-gcc --target tarn_ui_bench
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bin" --benchmark_filter='/1000(/manual_time)?$' --benchmark_min_time=0.01 >"$out" 2>&1 || { cat "$out"; exit 1; }
cat "$out"
if grep -q 'ERROR OCCURRED' "$out"; then
  echo "bench smoke: a benchmark reported an error" >&2
  exit 1
fi
if ! grep -Eq 'BM_Frame/1000 .*allocs_per_frame=0 ' "$out"; then
  echo "bench smoke: the steady-state frame allocated" >&2
  exit 1
fi
