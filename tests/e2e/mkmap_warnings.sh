#!/usr/bin/env bash
# A map maker's road: ImageMagick's PCX of a height image (24-bit in every form
# asked for) makes corvanta-render and corvanta warn in one line on standard
# error, naming the command that mends it; that command makes a proper map,
# which flies with no word more; so does a map made the way the program wants.
set -u
build=$1
render="$build/corvanta-render"
mkmap="$build/corvanta-mkmap"
[ -x "$render" ] && [ -x "$mkmap" ] || { echo "no tools in $build"; exit 77; }
command -v convert >/dev/null || { echo "no ImageMagick"; exit 77; }
data=$(cd "$(dirname "$0")/../data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
fly() { "$render" --seed 1 --frames 2 --state state.json "$@" >out.txt 2>err.txt; }

convert -seed 3 -size 512x512 plasma:fractal -colorspace gray -depth 8 heights.png
"$mkmap" heights.png direct.pcx >/dev/null || fail "heights.png gives no map"
for how in "" "-type Grayscale" "-type palette" "-colors 256"; do
  rm -f MAP.PCX
  # shellcheck disable=SC2086
  convert heights.png $how MAP.PCX
  fly || fail "[$how] exit code $?"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "[$how] not one line on stderr: $(cat err.txt)"
  grep -q "^corvanta-render: warning: MAP.PCX is not a 512 x 512 8-bit one-plane PCX .*(it is a PCX image of 512 x 512, 3 planes of 8 bits.*); .*make a map of it with: corvanta-mkmap MAP.PCX MAP.PCX$" err.txt ||
    fail "[$how] warning: $(cat err.txt)"
  grep -q "warning" out.txt && fail "[$how] the warning reached standard output"
  grep -q "^  Lakes Level     : " out.txt || fail "[$how] the map was not loaded: $(tail -5 out.txt)"
  # The command it names, as given.
  command=$(sed 's/.*make a map of it with: //' err.txt)
  (PATH="$build:$PATH" && eval "$command") >/dev/null || fail "[$how] '$command' failed"
  fly || fail "[$how] mended map: exit code $?"
  [ -s err.txt ] && fail "[$how] a mended map still warns: $(cat err.txt)"
  case $how in
  "" | "-type Grayscale") cmp -s MAP.PCX direct.pcx || fail "[$how] mended map differs from heights.png's" ;;
  esac
done

# No image at all, found whatever its letter case: the map is read (flat), the
# warning names an image to make it from.
rm -f MAP.PCX
printf 'not a map\n' >map.pcx
fly || fail "text map: exit code $?"
grep -qx "corvanta-render: warning: map.pcx is not a 512 x 512 8-bit one-plane PCX with a 256-colour palette (it is text); it is read as one all the same and will not look as drawn; make a map from a height image with: corvanta-mkmap IMAGE map.pcx" err.txt ||
  fail "text map: $(cat err.txt)"

# Proper maps: the one made here, and one that ImageMagick wrote with a palette.
for map in direct.pcx "$data/pcx/pattern.pcx"; do
  fly --map "$map" || fail "$map: exit code $?"
  [ -s err.txt ] && fail "$map: $(cat err.txt)"
done

# The window program warns the same way before it starts (here it then finds no display).
cp heights.png MAP.PCX
[ -x "$build/corvanta" ] && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$build/corvanta" >out.txt 2>err.txt </dev/null
[ -x "$build/corvanta" ] && { head -n1 err.txt | grep -q "^corvanta: warning: MAP.PCX is not a 512 x 512 .*(it is a PNG image); .*corvanta-mkmap MAP.PCX MAP.PCX$" ||
  fail "corvanta: $(cat err.txt)"; }
grep -qs "warning" out.txt && fail "corvanta: the warning reached standard output"

[ $failures -eq 0 ] || exit 1
echo PASS
