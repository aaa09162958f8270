#!/usr/bin/env bash
# Remakes the pictures kept in the tree from rendered frames (needs ImageMagick):
# docs/screenshot.png for the README and the icons under share/icons.
#   bash tools/make-images.sh BUILD-DIRECTORY
set -euo pipefail
cd "$(dirname "$0")/.."
render="${1:-build}/corvanta-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The README's screenshot: world 4711 after 400 frames of autopilot, as the program
# starts (palette 4), at twice the size.
"$render" --seed 4711 --frames 400 --png docs/screenshot.png --scale 2 >/dev/null

# The icon: the same flight in palette 0, a square around the peak.
"$render" --seed 4711 --frames 400 --palette 0 --png "$work/frame.png" --scale 4 >/dev/null
for size in 32 48 64 128 256; do
  mkdir -p "share/icons/hicolor/${size}x${size}/apps"
  convert "$work/frame.png" -crop 560x560+360+360 +repage -resize "${size}x${size}" -strip \
    "share/icons/hicolor/${size}x${size}/apps/corvanta.png"
done
