#!/usr/bin/env bash
# Makes the comparison in this folder: three scenes as PNG pairs, the 320 x 200 view
# three times larger (960 x 720, 4:3) beside the high-resolution view at 960 x 720 with
# 3 x 3 samples per cell, and a short flight of both side by side (needs ffmpeg).
# Usage: bash docs/hires/make.sh [build directory, default build]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$(cd "${1:-build}" && pwd)/corvanta-render
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
cd "$here"

# Seed 4711, field size 256, the autopilot off, the camera placed: X, Y, Z, heading.
scene() {
  local name=$1 camera=$2
  shift 2
  local args=(--seed 4711 --frames 2 --no-autopilot --field 256 --camera "$camera" "$@")
  "$tool" "${args[@]}" --png "$name-320x200.png" --scale 3 >/dev/null
  "$tool" "${args[@]}" --png "$name-960x720.png" --resolution 960x720 --detail 3 >/dev/null
}
scene hills 300000,500000,16000,450
scene ridges 150000,900000,22000,3300
scene lake 420000,640000,12000,1200 --palette 2

# Eight seconds of flight at the program's 70.086 frames per second, turning a little.
flight=(--seed 4711 --frames 560 --no-autopilot --field 256 --camera 150000,900000,22000,3300
        --press 60:left --press 200:right,right --press 330:left --press 420:down)
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
mkdir "$frames/320x200" "$frames/960x720"
"$tool" "${flight[@]}" --png "$frames/320x200/%04d.png" --scale 3 --every 1 >/dev/null
"$tool" "${flight[@]}" --png "$frames/960x720/%04d.png" --resolution 960x720 --detail 3 \
  --every 1 >/dev/null
ffmpeg -loglevel error -y -framerate 70.086 -i "$frames/320x200/%04d.png" \
  -framerate 70.086 -i "$frames/960x720/%04d.png" -filter_complex hstack \
  -c:v libx264 -preset slow -crf 26 -pix_fmt yuv420p -movflags +faststart flight.mp4
# The flicker of the distant terrain, where Debian's Python has Pillow and NumPy.
if /usr/bin/python3 -c 'import PIL, numpy' 2>/dev/null; then
  /usr/bin/python3 "$here/flicker.py" 250 360 100 400 "$frames/320x200" "$frames/960x720"
fi
