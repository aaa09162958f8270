#!/usr/bin/env bash
# Flights as files in the window: a flight flown with xdotool (keys of every kind,
# mouse moves, palette effects, field sizes, the map view) is recorded by corvanta
# --record and replayed headless by corvanta-render --replay to the same state, every
# checkpoint verified. corvanta --replay shows it again to the same state, whatever
# keys are pressed meanwhile; Tab plays it faster, Space pauses it, Escape ends it.
set -u
build=$(cd "$1" && pwd)
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { grep -o "\"$2\":[^,}]*" "$1" | head -n1 | cut -d: -f2; }
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
sanitized=${CORVANTA_SANITIZED:-0}

start() { # start LOG ARGS...: the program, and its window's id in $wid
  local log=$1
  shift
  "$build/corvanta" "$@" >"$log.out" 2>"$log.err" </dev/null &
  pid=$!
  wid=$(find_window '^Corvanta - world 4711$')
  [ -n "$wid" ] || { echo "no window appeared: $(cat "$log.err")"; kill -9 $pid; exit 1; }
}
finish() { # finish LOG: waits for the end (up to 60 s), fails on another exit code than 0
  for _ in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { fail "$1: still running"; kill -9 $pid; }
  wait $pid
  local code=$?
  [ $code -eq 0 ] || fail "$1: exit code $code: $(cat "$1.err")"
}
keys() { xdotool key --delay 60 "$@"; sleep 0.15; }

# The flight, flown.
start record --seed 4711 --record flown.flight --state flown.json
sleep 0.5
keys a f plus plus Left Left Up m
xdotool mousemove --window "$wid" 760 180
sleep 0.4
keys c r s p
xdotool mousemove --window "$wid" 150 600
sleep 0.4
keys m f j g minus Right Down KP_Home space comma A
xdotool mousemove --window "$wid" 480 360
sleep 0.4
keys F r M P
sleep 0.4
xdotool key Escape
finish record
[ -s flown.json ] || { echo "FAIL: no state at exit"; exit 1; }
tail -n2 flown.flight | head -n1 | grep -Eq '^end [0-9]+ escape$' ||
  fail "the recording does not end by Escape: $(tail -n2 flown.flight | head -n1)"
passes=$(field flown.json frame_count)
echo "recorded $passes passes in $(stat -c %s flown.flight) bytes, $(grep -c ' k ' flown.flight) with keys, $(grep -c ' m ' flown.flight) with mouse moves"
grep -q ' m ' flown.flight || fail "no mouse move was recorded"
grep -q ' k .*\b0 75\b' flown.flight || fail "no extended key was recorded"
[ "$(field flown.json map_view_on)" = true ] || fail "the flight did not end in the map view"

# Replayed headless: the same state, every checkpoint verified.
"$build/corvanta-render" --replay flown.flight --state headless.json >/dev/null 2>render.err ||
  fail "corvanta-render --replay: exit code $?: $(cat render.err)"
cmp -s flown.json headless.json || fail "the headless replay ends elsewhere: $(cat headless.json)"

# Replayed in the window, with keys and the mouse that must change nothing.
t0=$(now)
start replay --replay flown.flight --state replay.json
xdotool mousemove --window "$wid" 10 10
keys a equal Left Up m p
finish replay
normal=$(seconds "$t0" "$(now)")
cmp -s flown.json replay.json || fail "the window replay ends elsewhere: $(cat replay.json)"
grep -aq "The Refresh Rate was" replay.out || fail "no exit report after the replay"

# Tab held: four times as fast, the same flight.
t0=$(now)
start fast --replay flown.flight --state fast.json
xdotool keydown Tab
finish fast
xdotool keyup Tab
fast=$(seconds "$t0" "$(now)")
cmp -s flown.json fast.json || fail "the fast replay ends elsewhere: $(cat fast.json)"
echo "replay in the window: $normal s, with Tab held: $fast s"
[ "$sanitized" = 1 ] || awk -v f="$fast" -v n="$normal" 'BEGIN { exit !(f < 0.6 * n) }' ||
  fail "Tab did not make the replay faster ($fast s against $normal s)"

# Space pauses: still running long after the flight's length, then resumed to its end.
start paused --replay flown.flight --state paused.json
xdotool key space
sleep "$(awk -v n="$normal" 'BEGIN { print n + 1 }')"
kill -0 $pid 2>/dev/null || fail "the paused replay ended"
xdotool key space
finish paused
cmp -s flown.json paused.json || fail "the paused replay ends elsewhere: $(cat paused.json)"

# Escape ends it early, as after Escape.
start ended --replay flown.flight --state ended.json
sleep 0.3
xdotool key Escape
finish ended
[ "$(field ended.json frame_count)" -lt "$passes" ] ||
  fail "Escape did not end the replay early: $(field ended.json frame_count) passes"

# A refused file or a divergence: nothing opens, or the replay ends with code 4.
sed 's/^seed 4711$/seed 4711x/' flown.flight >broken.flight
"$build/corvanta" --replay broken.flight >broken.out 2>broken.err </dev/null
code=$?
[ $code -eq 2 ] && grep -q "^corvanta: flight file 'broken.flight': line 2: the seed must be" broken.err ||
  fail "a broken file: exit code $code, $(cat broken.err)"
grep -q "Landscape Genesis" broken.out && fail "a broken file: a world was made"
sed 's/^\(start .*\)speed=-2000/\1speed=-1999/' flown.flight >diverged.flight
"$build/corvanta" --replay diverged.flight >diverged.out 2>diverged.err </dev/null
code=$?
[ $code -eq 4 ] && grep -q "the replay is not the recorded flight: the flight's start differs" diverged.err ||
  fail "a diverged file: exit code $code, $(cat diverged.err)"

[ $failures -eq 0 ] || exit 1
echo PASS
