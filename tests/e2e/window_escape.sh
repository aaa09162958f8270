#!/usr/bin/env bash
# The real program in a real window under Xvfb: two frames of nothing, then
# Escape; it must exit 0 with the banner and the report, after showing a picture.
set -u
build=$1
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb/xdotool missing"; exit 77; }
work=$(mktemp -d)
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display
# The system's GL and D-Bus libraries keep allocations to process exit; leaks of our
# own code are checked by the headless runs, which execute the same logic.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset SDL_VIDEODRIVER
cd "$work"
"$build/corvanta" >out.txt 2>err.txt </dev/null &
pid=$!
# The window appears once the world is made and the screen switched.
wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --name '^Corvanta$' 2>/dev/null | head -n1)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "no window appeared"; cat err.txt; kill $pid; exit 1; }
sleep 3
if command -v import >/dev/null; then
  import -window root shot.png 2>/dev/null
  colours=$(convert shot.png -format '%k' info: 2>/dev/null || echo 0)
  echo "screenshot colours: $colours"
  [ "$colours" -gt 1 ] || { echo "the window showed one colour only"; exit 1; }
fi
xdotool key --window "$wid" Escape
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "still running after Escape"; kill $pid; exit 1; fi
wait $pid
code=$?
[ $code -eq 0 ] || { echo "exit code $code"; cat err.txt; exit 1; }
head -c 9 out.txt | od -c | head -2
grep -q "Corvanta" out.txt || { echo "no banner"; exit 1; }
grep -q "Moves         :     Arrow keys or Mouse" out.txt || { echo "no key help"; exit 1; }
grep -aq "The Refresh Rate was" out.txt || { echo "no exit report"; exit 1; }
rate=$(grep -ao 'was [0-9.]*' out.txt | awk '{print $2}')
echo "refresh rate $rate"
awk -v r="$rate" 'BEGIN { exit !(r > 62 && r < 75) }' || { echo "rate $rate is not about 70"; exit 1; }
echo PASS
