# Shared by the window checks: a private Xvfb display and a scratch directory.
# Sets DISPLAY and `work`, and cleans both up on exit. Exits 77 (skipped) without Xvfb.
command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "Xvfb/xdotool missing"; exit 77; }
work=$(mktemp -d)

# Starts an X server of its own on a free display; sets DISPLAY and xvfb_pid.
start_xvfb() {
  local screen=${1:-${XVFB_SCREEN:-1024x768x24}}
  local lock holder
  for _ in $(seq 40); do
    display=:$((100 + RANDOM % 800))
    # A number is taken while the server named in its lock runs; a lock or socket left
    # by a killed server is cleared by the new server itself.
    lock=/tmp/.X${display#:}-lock
    if [ -e "$lock" ]; then
      holder=$(tr -dc 0-9 <"$lock" 2>/dev/null)
      [ -z "$holder" ] || kill -0 "$holder" 2>/dev/null && continue
    fi
    # -noreset: the server would otherwise reset when the probing client leaves, and
    # refuse the program that connects in that moment.
    Xvfb "$display" -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      # Answered, and by ours: a parallel run may have taken the number a moment before,
      # and then ours has ended (and that other server may go at any time).
      if xdpyinfo -display "$display" >/dev/null 2>&1; then
        sleep 0.05
        kill -0 "$xvfb_pid" 2>/dev/null && { export DISPLAY=$display; return 0; }
        break
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null
  done
  echo "no X server could be started"
  exit 1
}
start_xvfb
trap 'kill $xvfb_pid 2>/dev/null; rm -rf "$work"' EXIT
# The system's GL and D-Bus libraries keep allocations to process exit; leaks of our
# own code are checked by the headless runs, which execute the same logic.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset SDL_VIDEODRIVER
# The program's settings file is the run's own, never the user's.
export XDG_CONFIG_HOME="$work/config"

# The program's window id, once it appears (empty after 10 s without one). The title
# names the world: "Corvanta - world N" or "Corvanta - MAPFILE"; $1 narrows it. With the
# caller's $pid set, only that process's window counts: a program that has just ended
# may still have its window, whose id the next one's window then takes.
find_window() {
  local wid="" owner=()
  [ -n "${pid:-}" ] && owner=(--all --pid "$pid")
  for _ in $(seq 100); do
    wid=$(xdotool search "${owner[@]}" --name "${1:-^Corvanta - }" 2>/dev/null | head -n1)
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

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The CPU share (percent of one core) of the program ($1) and of the X server together
# over $2 seconds, as one line.
cpu_share() {
  local p1 x1 p2 x2 t1 t2
  p1=$(cpu_ticks "$1"); x1=$(cpu_ticks "$xvfb_pid"); t1=$(date +%s.%N)
  sleep "$2"
  p2=$(cpu_ticks "$1"); x2=$(cpu_ticks "$xvfb_pid"); t2=$(date +%s.%N)
  awk -v p=$((p2 - p1)) -v x=$((x2 - x1)) -v hz="$(getconf CLK_TCK)" -v t1="$t1" -v t2="$t2" \
    'BEGIN { t = t2 - t1; printf "program %.1f%% + X server %.1f%% = %.1f%% of a core\n",
             100 * p / hz / t, 100 * x / hz / t, 100 * (p + x) / hz / t }'
}

# The exit report's frame rate in a console text file.
report_rate() { grep -ao 'was [0-9.]*' "$1" | awk '{ print $2 }'; }
