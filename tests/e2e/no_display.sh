#!/usr/bin/env bash
# Without a display (none named, or one named that is not there) the program reports
# the missing VGA, says why in one line, and ends with exit code 1.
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

# A display named but not there: said by its name, and nothing of SDL's or Xlib's own.
for display in :99 127.0.0.1:98; do
  env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR DISPLAY=$display \
    "$build/corvanta" >out.txt 2>err.txt </dev/null
  code=$?
  [ $code -eq 1 ] || { echo "DISPLAY=$display: exit code $code, expected 1"; exit 1; }
  printf "Can't find a VGA board !\ncorvanta: the display %s could not be opened\n" $display |
    cmp -s - err.txt || { echo "DISPLAY=$display: stderr:"; cat err.txt; exit 1; }
done
echo PASS
