#!/usr/bin/env bash
# With pause_on_focus_loss = yes in the settings, the flight pauses while another window
# has the focus (its picture holds) and flies on when the focus comes back; without the
# setting it flies on. Needs a window manager to move the focus (openbox).
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
command -v openbox >/dev/null || { echo "openbox missing"; exit 77; }
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
openbox >/dev/null 2>&1 &
wm_pid=$!
trap 'kill $wm_pid 2>/dev/null; kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
mkdir -p "$XDG_CONFIG_HOME/corvanta"
printf 'pause_on_focus_loss = yes\nwindow = 480x360\n' >"$XDG_CONFIG_HOME/corvanta/corvanta.conf"

"$build/corvanta" --seed 5 >a.txt 2>a-err.txt </dev/null &
a=$!
wa=$(find_window '^Corvanta - world 5$')
"$build/corvanta" --no-config --seed 6 --window 400x300 >b.txt 2>&1 </dev/null &
b=$!
wb=$(find_window '^Corvanta - world 6$')
[ -n "$wa" ] && [ -n "$wb" ] || { echo "no windows"; kill -9 $a $b; exit 1; }
still() { # window: whether its picture holds for half a second
  import -window "$1" s1.png
  sleep 0.5
  import -window "$1" s2.png
  [ "$(compare -metric AE s1.png s2.png null: 2>&1)" = 0 ]
}
xdotool windowactivate "$wb"
sleep 0.6
still "$wa" || fail "the flight flew on without the focus"
still "$wb" && fail "the window without the setting paused"
xdotool windowactivate "$wa"
sleep 0.6
still "$wa" && fail "the flight did not fly on with the focus back"
xdotool key --window "$wa" Escape
xdotool keyup Escape # a press whose window went before its release stays down (and repeats)
wait_for_exit $a || { fail "still running after Escape"; kill -9 $a; }
kill $b
wait $a || fail "exit code $?"

[ $failures -eq 0 ] || exit 1
echo PASS
