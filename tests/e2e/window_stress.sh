#!/usr/bin/env bash
# The real program under Xvfb taking what a desktop throws at a window: resizes,
# minimising and unmapping, losing the focus, Alt+Enter again and again, a storm of every key,
# then Escape. It must keep running throughout and end cleanly with its report.
set -u
build=$1
XVFB_SCREEN=1280x1024x24
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
"$build/corvanta" >out.txt 2>err.txt </dev/null &
pid=$!
# The window may be recreated when it grows large on a machine with a GPU.
current() { xdotool search --name '^Corvanta - ' 2>/dev/null | head -n1; }
alive() { kill -0 $pid 2>/dev/null || { echo "the program died: $1"; cat err.txt; exit 1; }; }
[ -n "$(find_window)" ] || { echo "no window appeared"; cat err.txt; exit 1; }

for size in "320 200" "1 1" "1200 300" "300 1000" "960 720"; do
  xdotool windowsize "$(current)" $size; sleep 0.2; alive "resize to $size"
done
xdotool windowminimize "$(current)" 2>/dev/null; sleep 0.3; alive "minimise"
w=$(current); xdotool windowunmap "$w"; sleep 0.3; alive "unmap"
xdotool windowmap "$w"; sleep 0.3; alive "map"
# Focus moves to another client's window and back.
if command -v xmessage >/dev/null; then
  xmessage -name other "another window" &
  other_pid=$!
  for _ in $(seq 50); do other=$(xdotool search --name '^other$' 2>/dev/null | head -n1); [ -n "$other" ] && break; sleep 0.1; done
  [ -n "$other" ] && xdotool windowfocus "$other" 2>/dev/null
  sleep 0.3; alive "focus loss"
  xdotool windowfocus "$(current)" 2>/dev/null; sleep 0.2; alive "focus back"
  kill $other_pid 2>/dev/null
fi
for _ in 1 2 3 4 5 6; do xdotool key --window "$(current)" alt+Return; sleep 0.15; alive "Alt+Enter"; done

keys=""
for k in plus minus a A j J g G p P c C r R s S m M f F Up Down Left Right KP_Begin KP_Add \
         KP_Subtract Home End Prior Next Insert Delete F1 F10 F12 Tab BackSpace Return space \
         0 9 z Z x y; do
  keys="$keys $k"
done
for round in 1 2 3 4 5 6; do
  # shellcheck disable=SC2086
  xdotool key --window "$(current)" --delay 1 $keys
  alive "key storm round $round"
done
w=$(current); xdotool mousemove --window "$w" 10 10 mousemove --window "$w" 900 700 click 1 click 3
sleep 0.5; alive "mouse"
xdotool key --window "$(current)" Escape
xdotool keyup Escape # a press whose window went before its release stays down (and repeats)
wait_for_exit $pid || { echo "still running after Escape"; kill $pid; exit 1; }
wait $pid
code=$?
[ $code -eq 0 ] || { echo "exit code $code"; cat err.txt; exit 1; }
grep -aq "The Refresh Rate was" out.txt || { echo "no exit report"; exit 1; }
echo PASS
