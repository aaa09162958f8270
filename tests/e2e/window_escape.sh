#!/usr/bin/env bash
# The real program in a real window under Xvfb: two frames of nothing, then
# Escape; it must exit 0 with the banner and the report, after showing a picture.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
"$build/corvanta" >out.txt 2>err.txt </dev/null &
pid=$!
# The window appears once the world is made and the screen switched.
wid=$(find_window)
[ -n "$wid" ] || { echo "no window appeared"; cat err.txt; kill $pid; exit 1; }
sleep 3
if command -v import >/dev/null; then
  import -window root shot.png 2>/dev/null
  colours=$(convert shot.png -format '%k' info: 2>/dev/null || echo 0)
  echo "screenshot colours: $colours"
  [ "$colours" -gt 1 ] || { echo "the window showed one colour only"; exit 1; }
fi
# The key-up may find the window already gone: that is the program quitting.
xdotool key --window "$wid" Escape 2>/dev/null
xdotool keyup Escape # a press whose window went before its release stays down (and repeats)
wait_for_exit $pid || { echo "still running after Escape"; kill $pid; exit 1; }
wait $pid
code=$?
[ $code -eq 0 ] || { echo "exit code $code"; cat err.txt; exit 1; }
head -c 9 out.txt | od -c | head -2
grep -q "Corvanta" out.txt || { echo "no banner"; exit 1; }
grep -q "Moves         :     Arrow keys or Mouse" out.txt || { echo "no key help"; exit 1; }
grep -aq "The Refresh Rate was" out.txt || { echo "no exit report"; exit 1; }
rate=$(grep -ao 'was [0-9.]*' out.txt | awk '{print $2}')
echo "refresh rate $rate"
# Sanitized builds draw too slowly to keep every retrace; they only show the pace is real.
min_rate=62
[ "${CORVANTA_SANITIZED:-0}" = 1 ] && min_rate=20
awk -v r="$rate" -v lo="$min_rate" 'BEGIN { exit !(r > lo && r < 75) }' || { echo "rate $rate is not about 70"; exit 1; }
echo PASS
