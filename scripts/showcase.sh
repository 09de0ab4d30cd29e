#!/usr/bin/env bash
# Builds the showcase and plays its scripted session headless (no display needed): a settings
# screen is hovered, clicked, dragged and scrolled, and the key frames are saved as PNGs.
# Usage: scripts/showcase.sh [showcase arguments]   (default: --out showcase-out)
#        scripts/showcase.sh --scale 2 --out showcase-out-2x
#                                                    (the same session at 1600 x 1200: the screen
#                                                    scaled by its device scaling; --size WxH fits it)
#        scripts/showcase.sh --window                (the same screen in a window)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=build/showcase
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_UI_BUILD_TESTS=OFF
cmake --build "$build" --target showcase
if [ ! -x "$build/examples/showcase/showcase" ]; then
  echo "The showcase was not built: SDL2, SDL2_ttf or libpng is missing (see the cmake output above)." >&2
  exit 1
fi

# The program prints one line per event and, last, where the screenshots went.
if [ $# -eq 0 ]; then set -- --out showcase-out; fi
exec "$build/examples/showcase/showcase" "$@"
