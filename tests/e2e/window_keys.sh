#!/usr/bin/env bash
# Keys and the pointer as a person uses them, checked by the flight state at exit:
# the keypad with NumLock on, `=` for faster, the space bar to stop; Alt+Enter twice
# with the pointer at rest, without and with a window manager (the window covers the
# screen and comes back, and nothing steers); a moving pointer steers and stays
# confined to the window.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { grep -o "\"$2\":[^,}]*" "$1" | head -n1 | cut -d: -f2; }
expect() { # expect STATE-FILE LABEL KEY:VALUE...
  local file=$1 label=$2 kv
  shift 2
  for kv in "$@"; do
    [ "$(field "$file" "${kv%%:*}")" = "${kv#*:}" ] ||
      fail "$label: ${kv%%:*} is $(field "$file" "${kv%%:*}"), expected ${kv#*:}"
  done
}
flight() { # flight STATE-FILE: starts the program, waits for its window
  "$build/corvanta" --seed 5 --state "$1" >out.txt 2>err.txt </dev/null &
  pid=$!
  wid=$(find_window '^Corvanta - world 5$')
  [ -n "$wid" ] || { echo "no window appeared"; cat err.txt; kill -9 $pid; exit 1; }
  sleep 0.3
}
press() { xdotool key --delay 30 "$@"; sleep 0.3; }
finish() {
  xdotool key Escape 2>/dev/null
  wait_for_exit $pid || { echo "still running after Escape"; kill -9 $pid; exit 1; }
  wait $pid || fail "exit code $?: $(cat err.txt)"
}
geometry() { xdotool getwindowgeometry "$wid" | awk '/Position/ { p = $2 } /Geometry/ { g = $2 } END { print p, g }'; }

flight keys.json
press a           # autopilot off: only keys change the flight now
press equal equal # -2000 - 512
press KP_5        # xdotool turns NumLock on to send it: stop
press equal       # -256
press space       # stop
press equal equal # -512
finish
expect keys.json keys speed:-512 turn_rate:0 climb_rate:0 autopilot_on:false

# The pointer rests off the window's centre from before the window appears.
alt_enter_at_rest() {
  xdotool mousemove 100 100
  flight "rest-$1.json"
  press a space
  local before
  before=$(geometry)
  press alt+Return
  sleep 0.3
  [ "$(geometry | cut -d' ' -f2)" = 1024x768 ] || fail "$1: fullscreen is $(geometry)"
  press alt+Return
  sleep 0.3
  [ "$(geometry | cut -d' ' -f2)" = "$(echo "$before" | cut -d' ' -f2)" ] ||
    fail "$1: back from fullscreen at $(geometry), was $before"
  finish
  expect "rest-$1.json" "$1" speed:0 turn_rate:0 climb_rate:0
}
alt_enter_at_rest "no window manager"
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1
  alt_enter_at_rest openbox
  kill $wm_pid
  wait $wm_pid 2>/dev/null
else
  echo "openbox missing: Alt+Enter checked without a window manager only"
fi

# A pointer that moves steers; it cannot leave the window, so it steers at the edge.
flight moved.json
press a
xdotool mousemove --window "$wid" 480 100
sleep 0.3
xdotool mousemove 1020 100 # to the right of the window (32..991 on this screen)
sleep 0.3
x=$(xdotool getmouselocation | sed 's/^x:\([0-9]*\).*/\1/')
[ "$x" -le 991 ] || fail "the pointer left the window (x $x)"
finish
# At the right edge: driver x 639, the sharpest right turn. (The climb rate is not
# checked: reaching the ceiling or the ground sets it to 0.)
expect moved.json moved turn_rate:158

[ $failures -eq 0 ] || exit 1
echo PASS
