#!/usr/bin/env bash
# corvanta-mkmap on elevation rasters (made here by GDAL's own tools) and on what a
# hostile hand may give it: each case ends with its exit code and a clear line, no
# output where it fails, and no file beside the input; the preview is the picture
# corvanta-render makes of the same map.
set -u
build=$1
tool="$build/corvanta-mkmap"
render="$build/corvanta-render"
[ -x "$tool" ] && [ -x "$render" ] || { echo "no tools in $build"; exit 77; }
command -v gdal_translate >/dev/null || { echo "no gdal_translate"; exit 77; }
command -v convert >/dev/null || { echo "no ImageMagick"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Fixtures: a signed grid with a hole, and what GDAL makes of it.
python3 - <<'PY'
rows = []
for y in range(40):
    rows.append(" ".join("-9999" if 10 <= x < 14 and 5 <= y < 8 else str(-300 + 20 * x - 7 * y)
                         for x in range(60)))
head = "ncols 60\nnrows 40\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
open("dem.asc", "w").write(head + "\n".join(rows) + "\n")
open("holes.asc", "w").write(head.replace("60", "3").replace("40", "2") + "-9999 -9999 -9999\n" * 2)
PY
gdal_translate -q -ot Int16 dem.asc dem.tif || fail "gdal_translate"
gdal_translate -q -ot Float32 -co TILED=NO dem.asc whole.tif
size=$(stat -c %s whole.tif)
head -c $((size / 2)) whole.tif >cut.tif
convert -seed 5 -size 200x200 plasma:fractal -colorspace gray -depth 8 hills.png
convert -size 2x1 xc:black xc:white +append two.png

# The preview is corvanta-render's map view of the same map, byte for byte.
"$tool" dem.tif dem.pcx --sea-level 0 --preview dem-view.png >out.txt 2>err.txt || fail "preview: $(cat err.txt)"
grep -q "dem.tif: 60 x 40, 16-bit signed GeoTIFF, stretched to 512 x 512" out.txt || fail "kind: $(cat out.txt)"
grep -q "dem.tif: heights -573 to 880, 12 cells without data (filled from their neighbours)" out.txt ||
  fail "heights: $(cat out.txt)"
grep -q "dem.pcx: --sea-level 0 puts the lake level there: [0-9.]* % of the cells lie below it" out.txt ||
  fail "sea level: $(cat out.txt)"
"$render" --seed 0 --time 0 --map dem.pcx --press 1:m --frames 2 --png render-view.png >/dev/null 2>&1 ||
  fail "corvanta-render on dem.pcx"
cmp -s dem-view.png render-view.png || fail "the preview is not corvanta-render's map view"
ls -A | grep -q 'aux.xml' && fail "a side-car was written: $(ls -A | grep aux.xml)"

# The environment changes nothing: no logging switched on, no plugin path, no side-car.
mkdir cfg
printf '<?xml version="1.0"?>\n<magicklog>\n<log events="All" />\n<log output="stderr" />\n<log format="LOGGED %%e" />\n</magicklog>\n' >cfg/log.mgk
convert hills.png -type TrueColor hills.pcx
"$tool" hills.pcx plain.pcx >/dev/null 2>&1
MAGICK_CONFIGURE_PATH=$PWD/cfg MAGICK_DEBUG=all CPL_DEBUG=ON GDAL_PAM_ENABLED=YES GDAL_DRIVER_PATH=$PWD \
  "$tool" hills.pcx env.pcx >out.txt 2>err.txt || fail "environment: $(cat err.txt)"
MAGICK_CONFIGURE_PATH=$PWD/cfg CPL_DEBUG=ON GDAL_PAM_ENABLED=YES "$tool" dem.tif env2.pcx >>out.txt 2>>err.txt ||
  fail "environment: $(cat err.txt)"
[ -s err.txt ] && fail "the environment made it talk: $(head -3 err.txt)"
cmp -s plain.pcx env.pcx || fail "the environment changed the map"
ls -A | grep -q 'aux.xml' && fail "a side-car was written under GDAL_PAM_ENABLED=YES"

# Hostile and broken inputs: code 2, one line naming the fault, nothing written.
head -c 20000 hills.pcx >cut.pcx
convert hills.png -quality 90 hills.jpg
head -c 3000 hills.jpg >cut.jpg
truncate -s 300M big.bin
printf 'ABCD' | dd of=big.bin conv=notrunc status=none
head -c 1000 /dev/zero >N45E006.hgt
printf 'P2\n4 4\n100\n1 2 3 4\n5 6\n' >cut.pgm
printf 'P2\n2 1\n100\n1 200\n' >over.pgm
printf '<VRTDataset rasterXSize="1" rasterYSize="1"><VRTRasterBand dataType="Byte" band="1"><SimpleSource><SourceFilename>/etc/passwd</SourceFilename></SimpleSource></VRTRasterBand></VRTDataset>\n' >link.vrt
while IFS='|' read -r input message; do
  [ -z "$input" ] && continue
  rm -f out.pcx
  timeout 20 "$tool" "$input" out.pcx >out.txt 2>err.txt
  code=$?
  [ $code -eq 2 ] || fail "$input: exit code $code, expected 2 ($(cat err.txt))"
  grep -q "^corvanta-mkmap: .*$message" err.txt || fail "$input: stderr $(cat err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$input: not one line: $(cat err.txt)"
  [ -e out.pcx ] && fail "$input: an output was written"
done <<'ROWS'
big.bin|'big.bin' is not an image that corvanta-mkmap reads, nor an elevation raster
cut.tif|cannot read 'cut.tif' as GeoTIFF: the file is damaged or cut short (cut.tif, band 1
cut.pcx|cannot read 'cut.pcx' as PCX: the file is damaged or cut short
cut.jpg|cannot read 'cut.jpg' as JPEG: the file is damaged or cut short
N45E006.hgt|'N45E006.hgt' is named as an SRTM tile but holds 1000 bytes
cut.pgm|cannot read 'cut.pgm' as PGM/PPM: the file is cut short at row 1 of 4
over.pgm|the sample 200 at row 0 lies above its maxval 100
holes.asc|'holes.asc' has no cell with a height: all 6 are marked as without data
link.vrt|'link.vrt' is not an image that corvanta-mkmap reads
/vsicurl/http://127.0.0.1:9/x.tif|cannot open '/vsicurl/http://127.0.0.1:9/x.tif': No such file
ROWS

# Options: refused with code 2 (or the share missed with 4), the value as given.
while IFS='|' read -r want args message; do
  [ -z "$want" ] && continue
  rm -f out.pcx
  # shellcheck disable=SC2086
  "$tool" $args >out.txt 2>err.txt
  code=$?
  [ $code -eq "$want" ] || fail "'$args': exit code $code, expected $want ($(cat err.txt))"
  grep -q -- "^corvanta-mkmap: .*$message" err.txt || fail "'$args': stderr $(cat err.txt)"
  [ -e out.pcx ] && fail "'$args': an output was written"
done <<'ROWS'
2|--help=1|--help takes no value
2|--version extra|--version takes no other arguments
2|hills.png out.pcx --version|--version takes no other arguments
2|hills.png out.pcx --palette 9|--palette 9: the built-in palettes are 0..5
2|hills.png out.pcx --fit square|--fit: 'square' is none of stretch, crop, pad
2|hills.png out.pcx --crop --fit pad|--crop and --fit exclude each other
2|hills.png out.pcx --range 10|--range: '10' is not MIN:MAX
2|hills.png out.pcx --range 5:5|MAX must lie above MIN
2|hills.png out.pcx --sea-level x|--sea-level: 'x' is not a height
2|hills.png out.pcx --water 10 --sea-level 0|--water and --sea-level exclude each other
2|hills.png out.pcx --seamless 0|--seamless: '0' is not a band of 1..256 cells
2|hills.png out.pcx --nodata zero|--nodata: 'zero' is neither fill nor lake
2|hills.png out.pcx --preview out.pcx|--preview 'out.pcx' names the input or the map itself
4|two.png out.pcx --water 99.9999999|--water 99.9999999 cannot be met on 'two.png'
4|dem.tif out.pcx --sea-level 5000|--sea-level 5000 on 'dem.tif': the heights run from -573 to 880: a lake level must lie between
ROWS
"$tool" --version >out.txt 2>err.txt || fail "--version exit code"
grep -q "^corvanta-mkmap [0-9]" out.txt || fail "--version: $(cat out.txt)"

# An output not named .pcx: made, with one warning.
"$tool" hills.png map.png >out.txt 2>err.txt || fail "map.png: $(cat err.txt)"
grep -q "^corvanta-mkmap: warning: 'map.png' does not end in .pcx" err.txt || fail "map.png: $(cat err.txt)"
"$tool" hills.png ref.pcx >/dev/null 2>&1
cmp -s map.png ref.pcx || fail "map.png is not the map"

# Flat and nearly flat inputs say so.
printf 'ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n1000.0625 1000.03125\n1000 1000.0625\n' >plain.asc
"$tool" plain.asc plain.pcx >out.txt 2>err.txt || fail "plain.asc: $(cat err.txt)"
grep -q "warning: 'plain.asc' is nearly flat: its heights run from 1000 to 1000.0625 only" err.txt ||
  fail "plain.asc: $(cat err.txt)"
convert -size 512x512 xc:black -fill white -draw "rectangle 0,0 255,511" steps.png
"$tool" steps.png steps.pcx >out.txt 2>err.txt || fail "steps.png: $(cat err.txt)"
grep -q "warning: 'steps.png' gives the map only 2 distinct heights" err.txt || fail "steps.png: $(cat err.txt)"

# A colour relief is read by its brightness, and says so.
convert -size 64x64 gradient:red-blue colour.png
"$tool" colour.png c.pcx >out.txt 2>err.txt || fail "colour.png: $(cat err.txt)"
grep -q "colour.png: a colour image: its heights are taken from its brightness" out.txt ||
  fail "colour: $(cat out.txt)"

[ $failures -eq 0 ] || exit 1
echo PASS
