#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the program as Escape does: text mode back, the
# report printed, exit code 0.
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
[ $failures -eq 0 ] || exit 1
echo PASS
