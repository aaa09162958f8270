#!/usr/bin/env bash
# Ctrl+F10 lets the pointer go: moving it over the window then steers nothing; a click
# in the window takes it back (and is no click of the program's), and it steers again.
# The recorded flight shows what the program read of the mouse.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

fly() { # name, then what is done in the window
  local name=$1
  shift
  "$build/corvanta" --no-config --seed 3 --record "$name.flight" >out.txt 2>err.txt </dev/null &
  local pid=$!
  wid=$(find_window)
  [ -n "$wid" ] || { echo "no window appeared"; cat err.txt; kill -9 $pid; exit 1; }
  sleep 0.5
  "$@"
  xdotool key Escape
  wait_for_exit $pid || { fail "$name: still running"; kill -9 $pid; }
  wait $pid || fail "$name: exit code $?"
}
moves() {
  for xy in "100 100" "500 300" "800 600" "300 500"; do
    # shellcheck disable=SC2086
    xdotool mousemove --window "$wid" $xy
    sleep 0.15
  done
}
free_and_move() { xdotool key ctrl+F10; sleep 0.2; moves; }
free_click_move() { xdotool key ctrl+F10; sleep 0.2; moves; xdotool click 1; sleep 0.2; moves; }

fly held moves
fly free free_and_move
fly taken free_click_move
mouse_lines() { grep -c '^[0-9]* m ' "$1.flight"; }
[ "$(mouse_lines held)" -ge 3 ] || fail "a held pointer did not steer: $(mouse_lines held) moves"
[ "$(mouse_lines free)" = 0 ] || fail "a free pointer steered: $(grep ' m ' free.flight | head -3)"
[ "$(mouse_lines taken)" -ge 3 ] || fail "the click did not take the pointer back"
grep -Eq '^[0-9]+ m [0-9]+ [0-9]+ [0-9]+' taken.flight && fail "the click that took the pointer back reached the program"

[ $failures -eq 0 ] || exit 1
echo PASS
