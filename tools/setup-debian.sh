#!/usr/bin/env bash
# Installs on Debian 12 (as root, or through sudo) what building and running need;
# with --tests, also what the tests, the benchmarks and the checks need.
set -euo pipefail
# Building and running: the compiler, CMake, SDL2 and Xlib for the window, libpng for
# pictures, GraphicsMagick for corvanta-mkmap's height images.
packages=(cmake make g++ libsdl2-dev libx11-dev libpng-dev pkg-config libgraphicsmagick++1-dev)
# The tests: clang (fuzzing, sanitizers), GoogleTest, Google Benchmark, the formatter, an
# X server with its tools and a window manager for the window runs, ImageMagick, man, and
# the aarch64 compiler of tools/check-aarch64.sh.
test_packages=(clang libclang-rt-14-dev libgtest-dev libbenchmark-dev clang-format-14
               xvfb x11-utils xdotool openbox imagemagick man-db g++-aarch64-linux-gnu)
# Flight files hash their map (SHA-256, libcrypto); --video pipes to ffmpeg, which the
# tests run.
packages+=(libssl-dev)
test_packages+=(ffmpeg)
# corvanta-mkmap reads elevation rasters through GDAL; its tests make their fixtures
# with GDAL's tools, and the worked example takes its elevation models from matplotlib's
# sample data.
packages+=(libgdal-dev)
test_packages+=(gdal-bin python3-gdal python3-matplotlib)
case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: bash tools/setup-debian.sh [--tests]" >&2; exit 2 ;;
esac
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
