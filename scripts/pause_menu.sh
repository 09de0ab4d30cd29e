#!/usr/bin/env bash
# Builds the pause menu example and plays its scripted sessions headless (no display needed): the
# menu is hovered, clicked, its volume dragged and its save list flicked with the pointer, then
# driven with a scripted game controller; one line is printed per hook call, and the key frames
# are saved as PNGs.
# Usage: scripts/pause_menu.sh [pause_menu arguments]   (default: --out pause-menu-out)
#        scripts/pause_menu.sh --size 2560x1440 --out DIR   (the 1920 x 1080 menu scaled to fit)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=build/pause_menu
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_UI_BUILD_TESTS=OFF
cmake --build "$build" --target pause_menu
if [ ! -x "$build/examples/pause_menu/pause_menu" ]; then
  echo "The pause menu was not built: SDL2, SDL2_ttf or libpng is missing (see the cmake output above)." >&2
  exit 1
fi

if [ $# -eq 0 ]; then set -- --out pause-menu-out; fi
exec "$build/examples/pause_menu/pause_menu" "$@"
