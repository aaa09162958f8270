#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the program as Escape does: text mode back, the
# report printed, exit code 0. Where it cannot get there (the world being made, an X
# server that accepts and never answers, a stopped X server), the signal ends it
# within a second.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
for signal in TERM INT HUP; do
  # A script's background jobs start with SIGINT ignored; a terminal's do not.
  env --default-signal=INT "$build/corvanta" >out.txt 2>err.txt </dev/null &
  pid=$!
  [ -n "$(find_window)" ] || { echo "no window appeared"; cat err.txt; exit 1; }
  sleep 0.5
  kill -"$signal" $pid
  wait_for_exit $pid || { echo "SIG$signal: still running"; kill -9 $pid; exit 1; }
  wait $pid
  code=$?
  [ $code -eq 0 ] || { echo "SIG$signal: exit code $code"; cat err.txt; failures=$((failures + 1)); }
  grep -aq "The Refresh Rate was" out.txt || { echo "SIG$signal: no exit report"; failures=$((failures + 1)); }
done

# Ends within a second (polled every 50 ms), by the signal itself.
ends_by_signal() { # what, pid, signal
  local t0 ended=no
  t0=$(date +%s%N)
  kill -"$3" "$2"
  for _ in $(seq 24); do kill -0 "$2" 2>/dev/null || { ended=yes; break; }; sleep 0.05; done
  if [ $ended = no ]; then
    echo "$1, SIG$3: still running after 1.2 s"; kill -9 "$2"; failures=$((failures + 1)); return
  fi
  wait "$2"
  local code=$? ms=$((($(date +%s%N) - t0) / 1000000))
  [ $code -eq $((128 + $(kill -l "$3"))) ] || { echo "$1, SIG$3: exit code $code"; failures=$((failures + 1)); }
  [ $ms -le 1000 ] || { echo "$1, SIG$3: took $ms ms"; failures=$((failures + 1)); }
}

# An X server that accepts the connection and never answers, on a free port of its own
# (the display is the port less 6000).
python3 -c '
import random, socket, sys
s = socket.socket()
for _ in range(200):
    port = random.randint(6100, 6999)
    try:
        s.bind(("127.0.0.1", port)); break
    except OSError: pass
s.listen(8); print(port - 6000, flush=True); held = []
while True: held.append(s.accept()[0])' >port.txt &
listener=$!
for _ in $(seq 50); do [ -s port.txt ] && break; sleep 0.1; done
silent=$(cat port.txt)
[ -n "$silent" ] || { echo "no listener"; exit 1; }
for signal in TERM INT HUP; do
  env --default-signal=INT DISPLAY=127.0.0.1:$silent "$build/corvanta" >out.txt 2>err.txt </dev/null &
  pid=$!
  sleep 1
  ends_by_signal "silent X server" $pid $signal
done
kill $listener

# While the world is made: the flight may still end as after Escape (code 0), or the
# signal ends it; either way within a second.
for signal in TERM HUP; do
  env --default-signal=INT "$build/corvanta" >out.txt 2>err.txt </dev/null &
  pid=$!
  for _ in $(seq 100); do grep -q "Landscape Genesis" out.txt && break; sleep 0.01; done
  t0=$(date +%s%N)
  kill -$signal $pid
  for _ in $(seq 24); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  if kill -0 $pid 2>/dev/null; then
    echo "start-up, SIG$signal: still running after 1.2 s"; kill -9 $pid; failures=$((failures + 1))
  fi
  wait $pid
  code=$? ms=$((($(date +%s%N) - t0) / 1000000))
  case $code in 0 | $((128 + $(kill -l $signal)))) ;; *) echo "start-up, SIG$signal: exit code $code"; failures=$((failures + 1)) ;; esac
  [ $ms -le 1000 ] || { echo "start-up, SIG$signal: took $ms ms"; failures=$((failures + 1)); }
done

# A stopped X server in flight.
env --default-signal=INT "$build/corvanta" >out.txt 2>err.txt </dev/null &
pid=$!
[ -n "$(find_window)" ] || { echo "no window appeared"; exit 1; }
sleep 0.5
kill -STOP "$xvfb_pid"
sleep 0.3
ends_by_signal "stopped X server" $pid TERM
kill -CONT "$xvfb_pid"

[ $failures -eq 0 ] || exit 1
echo PASS
