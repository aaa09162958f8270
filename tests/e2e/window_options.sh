#!/usr/bin/env bash
# corvanta's options: --help and --version answer without a flight, bad options and
# values print the usage on standard error with exit code 2, and --window,
# --fullscreen and --state do what they say.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$build/corvanta" --help >out.txt 2>err.txt
code=$?
[ $code -eq 0 ] || fail "--help: exit code $code"
grep -q "^Usage: corvanta" out.txt || fail "--help: no usage on stdout"
[ -s err.txt ] && fail "--help: stderr $(cat err.txt)"
grep -q "Landscape Genesis" out.txt && fail "--help made a world"
"$build/corvanta" --version >out.txt 2>&1 || fail "--version: exit code $?"
grep -Eqx "corvanta [0-9]+\.[0-9]+\.[0-9]+" out.txt || fail "--version: $(cat out.txt)"

mkdir unreadable.pcx
while IFS='|' read -r args message; do
  [ -z "$args" ] && continue
  # shellcheck disable=SC2086
  "$build/corvanta" $args >out.txt 2>err.txt </dev/null
  code=$?
  [ $code -eq 2 ] || fail "'$args': exit code $code, expected 2"
  grep -q "^corvanta: .*$message" err.txt || fail "'$args': stderr $(head -n1 err.txt)"
  grep -q "^Usage: corvanta" err.txt || fail "'$args': no usage on stderr"
  [ -s out.txt ] && fail "'$args': stdout $(head -c 80 out.txt)"
done <<'ARGS'
--bogus|unknown option --bogus
fly|unexpected argument
--seed 32000|0..31999
--window 640|WIDTHxHEIGHT
--scaling blurry|sharp, pixel or smooth
--map no-such.pcx|no file 'no-such.pcx'
ARGS

# A --state that can never be written is an output failure, said in one line: code 3.
"$build/corvanta" --state no-such-dir/s.json >out.txt 2>err.txt </dev/null
code=$?
[ $code -eq 3 ] || fail "--state into a missing folder: exit code $code, expected 3"
[ "$(wc -l <err.txt)" = 1 ] && grep -q "^corvanta: --state: .*no-such-dir" err.txt ||
  fail "--state into a missing folder: stderr $(cat err.txt)"

# A map that exists but cannot be read is the program's own failure: code 1.
"$build/corvanta" --map unreadable.pcx >out.txt 2>err.txt </dev/null
code=$?
[ $code -eq 1 ] || fail "unreadable map: exit code $code, expected 1"
grep -q "External Map not loaded: can't find it !" out.txt || fail "unreadable map: $(tail -n2 out.txt)"
grep -qx "corvanta: --map: 'unreadable.pcx' cannot be read: it is a folder" err.txt ||
  fail "unreadable map: stderr $(cat err.txt)"

# The window's size, fullscreen at start, and the state at exit.
geometry() { xdotool getwindowgeometry "$1" | awk '/Geometry/ { print $2 }'; }
"$build/corvanta" --fullscreen --window 640x480 --scaling pixel --seed 9 --state s.json \
  >out.txt 2>err.txt </dev/null &
pid=$!
wid=$(find_window '^Corvanta - world 9$')
[ -n "$wid" ] || { echo "no window appeared"; cat err.txt; kill -9 $pid; exit 1; }
sleep 0.5
[ "$(geometry "$wid")" = 1024x768 ] || fail "--fullscreen: the window is $(geometry "$wid")"
xdotool key alt+Return
sleep 0.5
[ "$(geometry "$wid")" = 640x480 ] || fail "--window 640x480: the window is $(geometry "$wid")"
xdotool key Escape
wait_for_exit $pid || { echo "still running after Escape"; kill -9 $pid; exit 1; }
wait $pid || fail "exit code $?"
for key in frame_count cam_x cam_y cam_z heading speed climb_rate turn_rate palette_selection \
           autopilot_on gravity_on map_view_on field_size half_field mouse_moved rand15_seed; do
  grep -q "\"$key\":" s.json || fail "state lacks $key"
done
[ "$(grep -c . s.json)" = 1 ] || fail "the state is not one line"

[ $failures -eq 0 ] || exit 1
echo PASS
