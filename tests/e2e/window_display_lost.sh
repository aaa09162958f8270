#!/usr/bin/env bash
# The X server going away under the program, in flight, in fullscreen and while the
# world is made (its GPU probe perhaps still asking): the program ends within a second
# with a message and exit code 1, and leaves no process behind.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
for moment in flight fullscreen flight genesis fullscreen flight; do
  [ -n "${first_done:-}" ] && start_xvfb
  first_done=1
  "$build/corvanta" >out.txt 2>err.txt </dev/null &
  pid=$!
  if [ "$moment" = genesis ]; then
    sleep 0.2
  else
    wid=$(find_window)
    [ -n "$wid" ] || { echo "$moment: no window appeared"; cat err.txt; kill -9 $pid; exit 1; }
    [ "$moment" = fullscreen ] && xdotool key --window "$wid" alt+Return
    sleep 0.7
  fi
  kill -9 "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null
  # What the killed server leaves behind would keep its number from other runs.
  rm -f "/tmp/.X11-unix/X${DISPLAY#:}" "/tmp/.X${DISPLAY#:}-lock"
  ended=no
  for _ in $(seq 20); do kill -0 $pid 2>/dev/null || { ended=yes; break; }; sleep 0.05; done
  if [ $ended = no ]; then
    echo "$moment: still running a second after the display went away"
    kill -9 $pid
    failures=$((failures + 1))
    continue
  fi
  wait $pid
  code=$?
  [ $code -eq 1 ] || { echo "$moment: exit code $code"; failures=$((failures + 1)); }
  grep -q "^corvanta: the connection to the display was lost$" err.txt ||
    { echo "$moment: stderr: $(cat err.txt)"; failures=$((failures + 1)); }
done
# Nothing of the program is left behind, its GPU probe included.
sleep 0.5
left=$(pgrep -f "^$build/corvanta( |\$)")
[ -z "$left" ] || { echo "left running: $(ps -o pid,args -p "$left")"; failures=$((failures + 1)); }
[ $failures -eq 0 ] || exit 1
echo PASS
