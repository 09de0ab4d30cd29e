#!/usr/bin/env bash
# LeakSanitizer on its own, with clang++: the library and every test executable are built with
# -fsanitize=leak and CTest runs the suite; a test that leaks exits non-zero and fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

export LSAN_OPTIONS="${LSAN_OPTIONS:-print_suppressions=0}"
build=build/ci-lsan
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=leak -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=leak" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=leak" \
  -DTARN_UI_WERROR=ON \
  -DTARN_UI_BUILD_TESTS=ON \
  -DTARN_UI_BUILD_BACKENDS=OFF
# The static LeakSanitizer runtime defines the global operator new itself, so a test executable
# that replaces it cannot link here; those few run leak-checked under AddressSanitizer instead
# (detect_leaks=1 in .ci/run).
mapfile -t replacing < <(grep -l -E 'global_new_counter\.hpp|void\* operator new' tests/*_test.cpp | xargs -r -n1 basename | sed 's/\.cpp$//')
mapfile -t targets < <(grep -L -E 'global_new_counter\.hpp|void\* operator new' tests/*_test.cpp | xargs -r -n1 basename | sed 's/\.cpp$//')
echo "left to AddressSanitizer: ${replacing[*]:-none}"
cmake --build "$build" -j 2 --target tarn_ui "${targets[@]}"
# gtest_discover_tests stands a <target>_NOT_BUILT placeholder in for each one left out.
ctest --test-dir "$build" --output-on-failure --timeout 600 -E '_NOT_BUILT$'
