#!/usr/bin/env bash
# What the window costs on a 1920 x 1080 screen without a GPU: the CPU share of the
# program and of the X server in the default window and in fullscreen (printed, not
# judged: the machine is shared), and that no GL stack is loaded for either. With
# SDL_RENDER_DRIVER the user's renderer is taken.
set -u
build=$1
XVFB_SCREEN=1920x1080x24
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
seconds=${CORVANTA_COST_SECONDS:-6}
gl_loaded() { grep -qE 'libLLVM|_dri\.so|libGLX_mesa' "/proc/$1/maps"; }

"$build/corvanta" >out.txt 2>err.txt </dev/null &
pid=$!
wid=$(find_window)
[ -n "$wid" ] || { echo "no window appeared"; cat err.txt; kill -9 $pid; exit 1; }
sleep 1
echo "default window: $(cpu_share $pid "$seconds")"
xdotool key alt+Return
sleep 1
echo "fullscreen 1920x1080: $(cpu_share $pid "$seconds")"
gl_loaded $pid && fail "a GL stack was loaded for fullscreen"
echo "threads $(ls /proc/$pid/task | wc -l), resident $(awk '/VmRSS/ { print $2, $3 }' /proc/$pid/status)"
xdotool key alt+Return
sleep 0.5
xdotool key Escape
wait_for_exit $pid || { echo "still running after Escape"; kill -9 $pid; exit 1; }
wait $pid || fail "exit code $?"
rate=$(report_rate out.txt)
echo "exit report: $rate frames per second"
min_rate=69
[ "${CORVANTA_SANITIZED:-0}" = 1 ] && min_rate=20
awk -v r="$rate" -v lo="$min_rate" 'BEGIN { exit !(r > lo && r < 71) }' || fail "rate $rate"

# The user's renderer wins.
SDL_RENDER_DRIVER=opengl "$build/corvanta" >out.txt 2>err.txt </dev/null &
pid=$!
[ -n "$(find_window)" ] || { echo "no window appeared"; cat err.txt; kill -9 $pid; exit 1; }
# The renderer is made just after the window appears (slowly under the sanitizers).
for _ in $(seq 100); do gl_loaded $pid && break; sleep 0.1; done
gl_loaded $pid || fail "SDL_RENDER_DRIVER=opengl: no GL stack in use"
kill -TERM $pid
wait_for_exit $pid || { kill -9 $pid; exit 1; }
wait $pid || fail "SDL_RENDER_DRIVER=opengl: exit code $?"

[ $failures -eq 0 ] || exit 1
echo PASS
