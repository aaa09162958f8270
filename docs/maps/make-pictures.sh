#!/usr/bin/env bash
# Remakes the pictures of README's "Making maps": a height image drawn here
# (rolling hills with a raised letter F), the map corvanta-mkmap makes of it,
# and what corvanta shows of that map: the whole world from above, turned the
# map view's way, and a screenshot of the map view itself.
# Usage: bash docs/maps/make-pictures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The source: 640 x 640 hills, and a rounded ridge in the shape of an F on them.
convert -seed 11 -size 640x640 plasma:fractal -colorspace gray -blur 0x16 -auto-level hills.png
convert -size 640x640 xc:black -fill white -draw "rectangle 250,170 300,420" \
  -draw "rectangle 250,170 400,215" -draw "rectangle 250,275 370,315" -blur 0x12 \
  -auto-level letter.png
convert hills.png letter.png -evaluate-sequence mean -auto-level -depth 8 \
  -define png:exclude-chunks=date,time source.png
cp source.png "$here/source.png"

# The map: 40 % of the world under water, the program's first palette.
"$build/corvanta-mkmap" source.png MAP.PCX --water 40 | tee "$here/mkmap-output.txt"

# The whole world as the program made it: its shading through the map's palette.
# The dump has map row x as image row x; turned over its diagonal it is the way
# the map view shows it (x to the right, y downwards).
# (The seed only picks the lakes' random shades; it keeps the pictures the same.)
"$build/corvanta-render" --map MAP.PCX --seed 1 --frames 1 --dump-maps dump >/dev/null
convert dump/shading.png -transpose -define png:exclude-chunks=date,time "$here/world.png"

# The map view itself, centred on the letter: 640 x 640 became 512 x 512, so image
# pixel (c, r) is cell (0.8 c, 0.8 r); a cell is 2048 world units.
cell() { echo $(($1 * 2048 + 1024)); }
"$build/corvanta-render" --map MAP.PCX --seed 1 --map-view --no-autopilot --frames 1 \
  --camera "$(cell 260),$(cell 236),30000,0" --png "$here/map-view.png" --scale 2 >/dev/null
echo "written in $here: source.png, world.png, map-view.png, mkmap-output.txt"
