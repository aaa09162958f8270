# Shared by the window checks: a private Xvfb display and a scratch directory.
# Sets DISPLAY and `work`, and cleans both up on exit. Exits 77 (skipped) without Xvfb.
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb/xdotool missing"; exit 77; }
work=$(mktemp -d)
display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 "${XVFB_SCREEN:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display
# The system's GL and D-Bus libraries keep allocations to process exit; leaks of our
# own code are checked by the headless runs, which execute the same logic.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset SDL_VIDEODRIVER

# The program's window id, once it appears (empty after 10 s without one).
find_window() {
  local wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --name '^Corvanta$' 2>/dev/null | head -n1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  echo "$wid"
}

# Waits up to 10 s for a process to end; fails if it does not.
wait_for_exit() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
