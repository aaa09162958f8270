#!/usr/bin/env bash
# F1's help panel is drawn over the picture on the screen and never into the program's
# page: with the flight paused, the screen shows the panel and loses it again on F1,
# and F12 meanwhile writes exactly the frame corvanta-render makes.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$build/corvanta" --no-config --seed 4711 >out.txt 2>err.txt </dev/null &
pid=$!
wid=$(find_window)
[ -n "$wid" ] || { echo "no window appeared"; cat err.txt; kill -9 $pid; exit 1; }
sleep 6.5 # the hint "F1 help" has gone by then
xdotool key Pause F12 # the screenshot's notice stays for the three pictures
sleep 0.5
import -window root plain.png
xdotool key F1
sleep 0.3
import -window root help.png
xdotool key F1
sleep 0.3
import -window root again.png
xdotool key Escape
wait_for_exit $pid || { fail "still running after Escape"; kill -9 $pid; }
wait $pid || fail "exit code $?"

differs() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" != 0 ]; }
differs plain.png help.png || fail "F1 showed no help panel"
differs plain.png again.png && fail "the second F1 left something on the screen"
shots=(corvanta-4711-*.png)
if [ -f "${shots[0]}" ]; then
  frame=${shots[0]#corvanta-4711-}
  frame=${frame%.png}
  "$build/corvanta-render" --seed 4711 --frames "$frame" --png ref.png --scale 4 >/dev/null 2>&1
  cmp -s "${shots[0]}" ref.png || fail "the screenshot with the help shown is not corvanta-render's frame $frame"
  grep -qx "corvanta: screenshot ${shots[0]}" err.txt || fail "the screenshot was not reported"
else
  fail "F12 while paused wrote no screenshot: $(cat err.txt)"
fi

[ $failures -eq 0 ] || exit 1
echo PASS
