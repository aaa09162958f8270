#!/usr/bin/env bash
# The window program's high-resolution options: refused values end with exit code 2
# before anything opens; --resolution WxH and native run in a real window under Xvfb,
# show a picture, follow a resize, and end with Escape as usual.
set -u
build=$1
exe="$(cd "$build" && pwd)/corvanta"
[ -x "$exe" ] || { echo "no $exe"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"

"$exe" --help >help.txt 2>&1 || fail "--help exit code $?"
grep -q "^Usage: corvanta" help.txt || fail "--help shows no usage"
grep -q -- "--resolution native" help.txt || fail "--help does not name --resolution native"
rm -f help.txt
for bad in "--resolution 10x10" "--resolution 640" "--detail 3" "--threads 2" \
           "--resolution 640x400 --detail 0" "--resolution 640x400 --resolution 640x400" "--bogus"; do
  # shellcheck disable=SC2086
  "$exe" $bad >out.txt 2>err.txt </dev/null
  code=$?
  [ $code -eq 2 ] || fail "'$bad' exit code $code, not 2"
  grep -q "^corvanta: " err.txt || fail "'$bad' gives no reason"
  [ -s out.txt ] && fail "'$bad' printed on stdout: $(head -c 200 out.txt)"
done
rm -f out.txt err.txt

# Runs the program with options, looks at its window, resizes it, quits with Escape.
fly() {
  "$exe" "$@" >out.txt 2>err.txt </dev/null &
  local pid=$!
  local wid
  wid=$(find_window)
  [ -n "$wid" ] || { fail "$*: no window appeared"; cat err.txt; kill $pid; return; }
  sleep 2
  if command -v import >/dev/null; then
    import -window root shot.png 2>/dev/null
    local colours
    colours=$(convert shot.png -format '%k' info: 2>/dev/null || echo 0)
    [ "$colours" -gt 16 ] || fail "$*: the window showed $colours colours"
  fi
  xdotool windowsize "$wid" 700 500 2>/dev/null
  sleep 1
  xdotool key --window "$wid" Escape 2>/dev/null
  xdotool keyup Escape # a press whose window went before its release stays down (and repeats)
  wait_for_exit $pid || { fail "$*: still running after Escape"; kill $pid; return; }
  wait $pid
  local code=$?
  [ $code -eq 0 ] || { fail "$*: exit code $code"; cat err.txt; }
  grep -aq "The Refresh Rate was" out.txt || fail "$*: no exit report"
  echo "$*: $(grep -ao 'was [0-9.]* Frames' out.txt)"
}
fly --resolution 1440x1080 --detail 4
fly --resolution native --threads 2


[ $failures -eq 0 ] && echo PASS
exit $((failures > 0))
