#!/usr/bin/env bash
# Installs what building and testing need on Debian 12 (as root, or through sudo).
set -euo pipefail
packages=(cmake make g++ clang libclang-rt-14-dev libsdl2-dev libpng-dev libgtest-dev
          libbenchmark-dev clang-format-14 xvfb x11-utils xdotool imagemagick)
# corvanta-mkmap decodes height images through GraphicsMagick.
packages+=(pkg-config libgraphicsmagick++1-dev)
# tools/check-aarch64.sh compiles the core for ARM.
packages+=(g++-aarch64-linux-gnu)
# Flight files (SHA-256) and videos (--video, checked by the tests).
packages+=(libssl-dev ffmpeg)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
