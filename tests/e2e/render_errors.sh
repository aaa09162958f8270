#!/usr/bin/env bash
# corvanta-render's failures: bad options end with code 2 and a message, the
# program's own failures keep code 1 and its messages, and no output is ever
# left half written (a failed write, a failed start-up, a run cut short).
set -u
build=$1
tool="$build/corvanta-render"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
outputs="--raw o.raw --png o.png --dac o.dac --trace o.jsonl"
nothing_written() {
  local left
  left=$(ls -A | grep -v -x -e keep.json -e err.txt -e out.txt -e unreadable.pcx)
  [ -z "$left" ] || fail "$1: left $left"
}

# Bad options and values: code 2, a message naming the problem, no world made.
while IFS='|' read -r args message; do
  [ -z "$args" ] && continue
  # shellcheck disable=SC2086
  "$tool" $args $outputs >out.txt 2>err.txt
  code=$?
  [ $code -eq 2 ] || fail "'$args': exit code $code, expected 2"
  grep -q "^corvanta-render: .*$message" err.txt || fail "'$args': stderr $(cat err.txt)"
  grep -q "Landscape Genesis" out.txt && fail "'$args': a world was made"
  nothing_written "$args"
done <<'EOF'
--seed 32000|0..31999
--seed abc|--seed
--frames 0|--frames
--field 100|64, 128, 192, 256
--palette 9|0..5
--camera 1,2|X,Y,Z,H
--press 2:home|unknown key
--mouse 3:700,0|--mouse X
--every 2|--every needs
--bogus|unknown option
--map no-such-file.pcx|no file
--state no-such-dir/s.json|no directory
--dump-maps no-such-dir/maps|cannot make
--replay no-such.flight|cannot read flight file 'no-such.flight'
--replay keep.json --frames 5|--frames does not apply to --replay
--video o.avi|must end in .mp4, .webm or .mkv
EOF

# A map that exists but cannot be read: the program's message and code 1,
# nothing written, an older output left as it was.
mkdir unreadable.pcx
echo '{"old":true}' >keep.json
"$tool" --seed 1 --map unreadable.pcx $outputs --dump-maps maps --state keep.json >out.txt 2>err.txt
code=$?
[ $code -eq 1 ] || fail "unreadable map: exit code $code, expected 1"
grep -q "External Map not loaded: can't find it !" out.txt || fail "unreadable map: $(tail -c 200 out.txt)"
[ "$(cat keep.json)" = '{"old":true}' ] || fail "unreadable map: the old state was touched"
nothing_written "unreadable map"

# A write that fails half way (a file size limit): code 3, no part of the file.
(trap '' XFSZ; ulimit -f 32; exec "$tool" --seed 1 --frames 2 --raw o.raw --state o.json) \
  >/dev/null 2>err.txt
code=$?
[ $code -eq 3 ] || fail "failed write: exit code $code, expected 3"
grep -q "cannot write 'o.raw'" err.txt || fail "failed write: stderr $(cat err.txt)"
[ -e o.raw ] && fail "failed write: a part of o.raw is there"
rm -f o.json err.txt
nothing_written "failed write"

# A run cut short by a signal: its trace and frames never appear.
"$tool" --seed 1 --frames 2000000000 --trace o.jsonl --state o.json >/dev/null 2>&1 &
pid=$!
sleep 1 # well into its passes, its trace open
kill -TERM $pid
wait $pid
code=$?
[ $code -eq 143 ] || fail "signal: exit code $code, expected 143"
nothing_written "signal"

[ $failures -eq 0 ] || exit 1
echo PASS
