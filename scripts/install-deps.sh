#!/usr/bin/env bash
# Installs the Debian packages the build, tests, benchmarks and showcase need, if any is missing.
# The core needs none of them. SDL2, SDL2_ttf and FreeType are for the backends
# (TARN_UI_BUILD_BACKENDS), Mesa's GL and EGL for the OpenGL backend's headless tests, libpng and
# the DejaVu font for the showcase, libimgui-dev (Dear ImGui) only for the benchmark's peer: the
# library never uses it.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-ttf-dev libfreetype-dev libgl1-mesa-dri libegl1 libpng-dev fonts-dejavu-core
  libimgui-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
