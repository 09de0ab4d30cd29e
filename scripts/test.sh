#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite with CTest.
# Usage: scripts/test.sh [preset]   (default: ci-gcc; see CMakePresets.json)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci-gcc}"

bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
# One test process per core: the suite's long cases (the examples' recorded sessions, the package
# build) start first and run beside the short ones.
jobs="$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)"
ctest --preset "$preset" --timeout 600 --parallel "$jobs"
