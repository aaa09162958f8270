#!/usr/bin/env bash
# SIGTERM ends the program as Escape does: text mode back, report printed, exit code 0.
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
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" # system GL libraries, see window_escape.sh
unset SDL_VIDEODRIVER
cd "$work"
"$build/corvanta" >out.txt 2>err.txt </dev/null &
pid=$!
for _ in $(seq 100); do
  xdotool search --name '^Corvanta$' >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 0.5
kill -TERM $pid
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "still running after SIGTERM"; kill -9 $pid; exit 1; fi
wait $pid
code=$?
[ $code -eq 0 ] || { echo "exit code $code"; cat err.txt; exit 1; }
grep -aq "The Refresh Rate was" out.txt || { echo "no exit report"; exit 1; }
echo PASS
