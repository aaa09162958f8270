#!/usr/bin/env bash
# Makes pattern.pcx: a 512 x 512 grey pattern, value ((x / 8) * 7 + (y / 16) * 13) & 255,
# written by ImageMagick as an 8-bit, one-plane, run-length PCX with a 256-entry palette.
# The reader's test decodes it and checks every pixel against the formula.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp/pattern.pgm" <<'PY'
import sys
data = bytearray(((x // 8) * 7 + (y // 16) * 13) & 255 for y in range(512) for x in range(512))
open(sys.argv[1], "wb").write(b"P5\n512 512\n255\n" + bytes(data))
PY
# Through an 8-bit PNG: a grey image straight to PCX comes out as three planes.
convert "$tmp/pattern.pgm" "png8:$tmp/pattern.png"
convert "$tmp/pattern.png" pcx:pattern.pcx
