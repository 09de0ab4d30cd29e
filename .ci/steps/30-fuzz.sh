#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang++ (-fsanitize=fuzzer,address,undefined) and
# runs each one from its committed seed corpus for a bounded time. Any crash, failed invariant,
# leak or sanitizer report stops the fuzzer with a non-zero status and fails this step; the input
# that caused it is left in the work directory printed below.
# TARN_UI_FUZZ_SECONDS sets the time per target (default 20, about a minute and a half for the four).
set -euo pipefail
cd "$(dirname "$0")/../.."

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
seconds="${TARN_UI_FUZZ_SECONDS:-20}"
build=build/ci-fuzz
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DTARN_UI_WERROR=ON \
  -DTARN_UI_BUILD_FUZZ=ON \
  -DTARN_UI_BUILD_TESTS=OFF \
  -DTARN_UI_BUILD_BACKENDS=OFF
cmake --build "$build" -j 2

work="$(mktemp -d)"
echo "fuzz work directory: $work"
for target in canvas_fuzz widgets_fuzz draw_fuzz screen_fuzz layout_stack_fuzz text_field_fuzz tessellate_fuzz; do
  mkdir -p "$work/$target"
  echo "== $target, ${seconds}s"
  # New inputs go to the work directory; the committed corpus is only read.
  # The fuzzer's progress goes to a log: only its closing statistics are shown, or the end of the
  # log when it stopped on a finding.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" "fuzz/corpus/$target" \
    > "$work/$target.log" 2>&1; then
    tail -n 120 "$work/$target.log"
    echo "$target stopped on a finding; input and log in $work"
    exit 1
  fi
  grep -E '^(Done |stat::)' "$work/$target.log"
done
