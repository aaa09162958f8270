#!/usr/bin/env bash
# Pause holds the flight and its clock: a flight recorded with a pause in it replays
# (in corvanta-render) to the window's own final state; a replay paused and played fast
# (Tab) is still the recorded flight, and its exit report gives the rate over the
# flight's own time, not over the paused or sped-up wall clock.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
in_range() { awk -v r="$1" 'BEGIN { exit !(r > 60 && r < 72) }'; }

# Recording, with a pause and keys around it.
"$build/corvanta" --no-config --seed 21 --record paused.flight --state window.json \
  >out.txt 2>err.txt </dev/null &
pid=$!
wid=$(find_window)
[ -n "$wid" ] || { echo "no window appeared"; cat err.txt; kill -9 $pid; exit 1; }
sleep 0.5
xdotool key a Right Right
xdotool key Pause
sleep 1
xdotool key m p   # ignored while paused
import -window root paused.png
xdotool key Pause
sleep 0.5
xdotool key Up Escape
wait_for_exit $pid || { fail "still running after Escape"; kill -9 $pid; }
wait $pid || fail "recording: exit code $?"
"$build/corvanta-render" --replay paused.flight --state render.json >/dev/null 2>rerr.txt ||
  fail "the paused recording does not replay: $(cat rerr.txt)"
cmp -s window.json render.json || fail "the replay's state differs from the window's"
grep -q '"map_view_on":false' window.json || fail "a key pressed while paused reached the program"
rate=$(report_rate out.txt)
in_range "$rate" || fail "recording: refresh rate $rate with a pause in the flight"

# A replay paused (Space) for a second and played fast (Tab) to its end.
"$build/corvanta-render" --seed 22 --frames 1400 --record long.flight >/dev/null 2>&1
"$build/corvanta" --no-config --replay long.flight >out.txt 2>err.txt </dev/null &
pid=$!
wid=$(find_window)
sleep 0.3
xdotool key space
sleep 1
xdotool key space
xdotool keydown Tab
wait_for_exit $pid || { fail "the replay did not end"; kill -9 $pid; }
xdotool keyup Tab
wait $pid || fail "replay: exit code $? $(cat err.txt)"
rate=$(report_rate out.txt)
in_range "$rate" || fail "replay: refresh rate $rate after a pause and Tab"
echo "recording with a pause and fast replay: rates $(report_rate out.txt)"

[ $failures -eq 0 ] || exit 1
echo PASS
