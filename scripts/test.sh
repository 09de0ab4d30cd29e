#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite with CTest.
# Usage: scripts/test.sh [preset]   (default: ci-gcc; see CMakePresets.json)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-ci-gcc}"

bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" --timeout 600
