#!/usr/bin/env bash
# SIGTERM ends the program as Escape does: text mode back, report printed, exit code 0.
set -u
build=$1
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
"$build/corvanta" >out.txt 2>err.txt </dev/null &
pid=$!
[ -n "$(find_window)" ] || { echo "no window appeared"; cat err.txt; exit 1; }
sleep 0.5
kill -TERM $pid
wait_for_exit $pid || { echo "still running after SIGTERM"; kill -9 $pid; exit 1; }
wait $pid
code=$?
[ $code -eq 0 ] || { echo "exit code $code"; cat err.txt; exit 1; }
grep -aq "The Refresh Rate was" out.txt || { echo "no exit report"; exit 1; }
echo PASS
