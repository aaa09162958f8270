#!/usr/bin/env bash
# Started with its standard descriptors closed (`corvanta >&- 2>&- <&-`), the program
# still opens its window, flies and ends on Escape: no later file or connection takes
# the place of standard output.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
"$build/corvanta" >&- 2>&- <&- &
pid=$!
wid=$(find_window)
[ -n "$wid" ] || { echo "no window appeared"; kill -9 $pid; exit 1; }
sleep 0.5
kill -0 $pid 2>/dev/null || { echo "the program died"; exit 1; }
xdotool key --window "$wid" Escape 2>/dev/null
xdotool keyup Escape # a press whose window went before its release stays down (and repeats)
wait_for_exit $pid || { echo "still running after Escape"; kill -9 $pid; exit 1; }
wait $pid
code=$?
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
echo PASS
