#!/usr/bin/env bash
# Without any display the program reports the missing VGA and ends with exit code 1.
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$build/corvanta" >out.txt 2>err.txt </dev/null
code=$?
[ $code -eq 1 ] || { echo "exit code $code, expected 1"; exit 1; }
head -n1 err.txt | grep -qx "Can't find a VGA board !" || { echo "stderr:"; cat err.txt; exit 1; }
grep -q "Moves         :" out.txt || { echo "no banner before the failure"; exit 1; }
grep -q "Landscape Genesis" out.txt && { echo "a world was made without a VGA"; exit 1; }
echo PASS
