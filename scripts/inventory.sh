#!/usr/bin/env bash
# Builds the inventory example and plays its scripted sessions headless (no display needed): the
# pointer, the keyboard and a game controller go through the tabs, the slot grid and its tips, the
# options and the Apply dialog; one line is printed per hook call, and the key frames are saved as
# PNGs at 1280 x 720, 1920 x 1080 and a letterboxed 1280 x 800.
# Usage: scripts/inventory.sh [inventory arguments]   (default: --out inventory-out)
#        scripts/inventory.sh --size 2560x1440 --out DIR   (one size only)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=build/inventory
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_UI_BUILD_TESTS=OFF
cmake --build "$build" --target inventory
if [ ! -x "$build/examples/inventory/inventory" ]; then
  echo "The inventory was not built: SDL2, SDL2_ttf or libpng is missing (see the cmake output above)." >&2
  exit 1
fi

if [ $# -eq 0 ]; then set -- --out inventory-out; fi
exec "$build/examples/inventory/inventory" "$@"
