#!/usr/bin/env bash
# A gamepad (SDL's virtual controller, scripted by pass) flies exactly as the mouse
# positions and keys it stands for: the left stick as the mouse driver's position, the
# buttons as A, M, + and Escape; Start pauses (no pass runs, the picture holds, the
# clock holds) and the Pause key resumes. The same flight in corvanta-render with the
# equivalent --mouse and --press gives the same flight state.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Stick (16384, -20000) is the driver's (320 + 16384 * 320 / 32767, 100 - 20000 * 100 / 32767).
script="20:a=1 21:a=0 40:leftx=16384 40:lefty=-20000 70:leftx=3000 70:lefty=-3000
        80:leftx=0 80:lefty=0 100:x=1 101:x=0 110:start=1 111:start=0
        120:rightshoulder=1 121:rightshoulder=0 150:back=1"
CORVANTA_TEST_GAMEPAD=$script "$build/corvanta" --no-config --seed 7 --state pad.json \
  >out.txt 2>err.txt </dev/null &
pid=$!
wid=$(find_window '^Corvanta - world 7$')
[ -n "$wid" ] || { echo "no window appeared"; cat err.txt; kill -9 $pid; exit 1; }
# Start at pass 110: paused. Nothing moves while paused.
sleep 3
import -window root paused1.png
sleep 0.6
import -window root paused2.png
cmp -s paused1.png paused2.png || fail "the picture changed while paused"
xdotool key Pause
wait_for_exit $pid || { fail "still running after Back"; kill -9 $pid; }
wait $pid || fail "exit code $?"

# The dead zone (3000, -3000) is the centre; a stick back at the centre is a move too.
"$build/corvanta-render" --seed 7 --frames 150 --mouse 1:320,100 --press 20:a \
  --mouse 40:480,39 --mouse 70:320,100 --press 100:m --press 120:+ --press 150:esc \
  --state ref.json >/dev/null 2>&1 || fail "corvanta-render: exit code $?"
cmp -s pad.json ref.json || fail "the gamepad's flight differs: $(cat pad.json) vs $(cat ref.json)"
# The pause was no time of the flight: the exit report's rate is the program's 70.
rate=$(report_rate out.txt)
awk -v r="$rate" 'BEGIN { exit !(r > 60 && r < 72) }' || fail "refresh rate $rate after a pause"

[ $failures -eq 0 ] || exit 1
echo PASS
