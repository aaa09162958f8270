#!/usr/bin/env bash
# The settings file: a resize and fullscreen are kept and come back at the next start;
# an option wins for one run and is not kept; a broken, hostile or unreadable file
# gives one warning line naming its fault, is left as it is, and the program flies on
# its defaults.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
geometry() { xdotool getwindowgeometry "$1" | awk '/Geometry/ { print $2 }'; }
conf=$XDG_CONFIG_HOME/corvanta/corvanta.conf

# A first start writes the file; a resize is kept.
"$build/corvanta" --seed 1 >out.txt 2>err.txt </dev/null &
pid=$!
wid=$(find_window) && [ -n "$wid" ] || { echo "no window appeared"; cat err.txt; exit 1; }
sleep 0.5
xdotool windowsize "$wid" 800 600
sleep 0.5
grep -qx "window = 800x600" "$conf" || fail "the resize was not kept at once: $(grep '^window' "$conf" 2>&1)"
xdotool key Escape
wait_for_exit $pid || { echo "still running"; kill -9 $pid; exit 1; }
[ -s err.txt ] && fail "first start: stderr $(cat err.txt)"

# The next start opens at that size; an option wins for one run and is not kept.
for run in kept option; do
  args=(--seed 1)
  expected=800x600
  [ $run = option ] && { args+=(--window 640x480); expected=640x480; }
  "$build/corvanta" "${args[@]}" >out.txt 2>err.txt </dev/null &
  pid=$!
  wid=$(find_window)
  sleep 0.5
  [ "$(geometry "$wid")" = $expected ] || fail "$run: the window is $(geometry "$wid"), not $expected"
  xdotool key Escape
  wait_for_exit $pid || { echo "still running"; kill -9 $pid; exit 1; }
  grep -qx "window = 800x600" "$conf" || fail "$run: the file now says $(grep '^window' "$conf")"
done

# Fullscreen is kept from Alt+Enter (made by resizing here, for lack of a window manager).
"$build/corvanta" --seed 1 >out.txt 2>err.txt </dev/null &
pid=$!
wid=$(find_window)
sleep 0.5
xdotool key alt+Return
sleep 0.5
xdotool key Escape
wait_for_exit $pid || { echo "still running"; kill -9 $pid; exit 1; }
grep -qx "fullscreen = yes" "$conf" && grep -qx "window = 800x600" "$conf" ||
  fail "fullscreen: the file says $(grep -E '^(window|fullscreen)' "$conf" | tr '\n' ' ')"

# Hostile files, without a display: one warning line, the program's own failure
# (no VGA, code 1) and nothing else; the file is left as it was.
mkdir folder
mkfifo fifo
ln -s /dev/zero zero
head -c 100000 /dev/zero | tr '\0' '#' >big.conf
printf 'window = 640x480\n\0\0\0\n' >nul.conf
printf 'scaling = pixel\r\nwindow = 640x480\r\n' >crlf.conf
{ printf 'window = '; head -c 5000 /dev/zero | tr '\0' '9'; echo; } >long.conf
while IFS='|' read -r name content expected; do
  [ -z "$name" ] && continue
  [ -n "$content" ] && printf '%b' "$content" >"$name"
  before=$(stat -c '%s %Y' "$name" 2>/dev/null)
  env -u DISPLAY -u WAYLAND_DISPLAY "$build/corvanta" --config "$name" >out.txt 2>err.txt </dev/null
  code=$?
  [ $code -eq 1 ] || fail "$name: exit code $code"
  warnings=$(grep -c "^corvanta: warning: " err.txt)
  if [ -z "$expected" ]; then
    [ "$warnings" = 0 ] || fail "$name: $(cat err.txt)"
  else
    [ "$warnings" = 1 ] && grep -q "^corvanta: warning: $name.*$expected" err.txt ||
      fail "$name: expected one warning with '$expected': $(cat err.txt)"
  fi
  grep -q "^Can't find a VGA board !$" err.txt || fail "$name: the program did not run on: $(cat err.txt)"
  [ "$(stat -c '%s %Y' "$name" 2>/dev/null)" = "$before" ] || fail "$name was changed"
done <<'CASES'
size.conf|window = 99999x1\n|line 1: window: '99999x1' is not WIDTHxHEIGHT
noequals.conf|# fine\nwindow 640x480\n|line 2: 'window 640x480' is not key = value
unknown.conf|bogus = 1\nscaling = nice\n|line 1: unknown setting 'bogus' (and 1 more lines)
pad.conf|gamepad_a = fly\n|line 1: gamepad_a: 'fly' is not autopilot
resolution.conf|resolution = 99999x1\ndetail = 9\n|line 1: resolution: '99999x1'
nul.conf||it is not text
big.conf||it is larger than 64 KB
long.conf||line 1: the line is longer than 1024 bytes
folder||it is a folder
fifo||it is not a regular file
zero||it is not a regular file
crlf.conf||
missing.conf||
CASES

[ $failures -eq 0 ] || exit 1
echo PASS
