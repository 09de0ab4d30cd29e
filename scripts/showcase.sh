#!/usr/bin/env bash
# Builds and runs the showcase.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "The showcase is not built yet."
