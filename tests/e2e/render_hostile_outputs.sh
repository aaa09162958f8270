#!/usr/bin/env bash
# corvanta-render against hostile outputs: devices, pipes and standard output
# named as files, names at the length limit, symbolic links, signals that end the
# process half way, stale temporaries, closed standard descriptors. Every output
# is complete or absent, and nothing that is not ours is ever touched.
set -u
build=$(cd "$1" && pwd)
tool="$build/corvanta-render"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Nothing but the files named here (and no temporary of ours) may be in the directory.
only() {
  local want left
  want=$(printf '%s\n' "$@" | sort)
  left=$(ls -A | sort)
  [ "$left" = "$want" ] || fail "$CASE: the directory holds '$(echo $left)', expected '$(echo $want)'"
}
mkfifo fifo
long=$(printf 'n%.0s' $(seq 250)).png # 254 bytes: the longest name but one

# Outputs that exist and are not regular files: refused before any work (code 2),
# and left as they were.
while IFS='|' read -r args message; do
  [ -z "$args" ] && continue
  CASE=$args
  # shellcheck disable=SC2086
  "$tool" --seed 1 $args >out.txt 2>err.txt </dev/null
  code=$?
  [ $code -eq 2 ] || fail "$args: exit code $code, expected 2"
  grep -q "^corvanta-render: .*$message" err.txt || fail "$args: stderr $(cat err.txt)"
  grep -q "Landscape Genesis" out.txt && fail "$args: a world was made"
  rm -f out.txt err.txt
  only fifo
done <<'EOF'
--png /dev/full|'/dev/full': it is a device
--raw /dev/null|'/dev/null': it is a device
--state fifo|'fifo': it is a pipe
--trace .|'.': it is a directory
--dac /tmp|'/tmp': it is a directory
--video /dev/full|must end in .mp4
--record /dev/null|'/dev/null': it is a device
--state no-dir/s.json|no directory 'no-dir'
--raw - --png -|only one output can go to standard output
--record -|--record needs a file
EOF
[ -c /dev/full ] && [ -c /dev/null ] || fail "a device node was replaced"
[ -p fifo ] || fail "the FIFO was replaced"

# /dev/stdout is what standard output is: a pipe is refused, and '-' is the way.
CASE="/dev/stdout into a pipe"
"$tool" --seed 1 --png /dev/stdout 2>err.txt </dev/null | cat >/dev/null
grep -q "'/dev/stdout': it is a pipe" err.txt || fail "$CASE: $(cat err.txt)"
CASE="- outputs"
for out in raw png dac state trace; do
  "$tool" --seed 1 --frames 2 --"$out" - >"$out.bin" 2>"$out.err" </dev/null ||
    fail "--$out -: exit code $?"
  grep -q "Landscape Genesis" "$out.err" || fail "--$out -: the program's texts are not on stderr"
done
[ "$(stat -c %s raw.bin)" = 64000 ] || fail "--raw - wrote $(stat -c %s raw.bin) bytes"
[ "$(stat -c %s dac.bin)" = 768 ] || fail "--dac - wrote $(stat -c %s dac.bin) bytes"
[ "$(head -c 4 png.bin | od -An -c | tr -d ' ')" = '211PNG' ] || fail "--png - is no PNG"
[ "$(grep -c '^{"frame_count"' trace.bin)" = 2 ] || fail "--trace - holds $(wc -l <trace.bin) lines"
grep -q '^{"frame_count":2,' state.bin || fail "--state -: $(cat state.bin)"
rm -f ./*.bin ./*.err

# A name of 254 bytes: the temporary is never longer than the name.
CASE="long name"
"$tool" --seed 1 --png "$long" --trace "t$long" >/dev/null 2>err.txt || fail "$CASE: $(cat err.txt)"
only fifo "$long" "t$long" err.txt
rm -f "$long" "t$long" err.txt
"$tool" --seed 1 --png "xy$long" >/dev/null 2>err.txt
[ $? -eq 2 ] && grep -Eq "longer than 255 bytes|File name too long" err.txt || fail "256-byte name: $(cat err.txt)"
rm -f err.txt

# A symbolic link is followed and its target written; a link to nothing is refused.
CASE="symbolic links"
mkdir real
echo old >real/state.json
ln -s real/state.json link.json
ln -s real/none.json dangling.json
"$tool" --seed 1 --state link.json >/dev/null 2>err.txt || fail "$CASE: $(cat err.txt)"
[ -L link.json ] || fail "the link was replaced by a file"
grep -q '"frame_count":1' real/state.json || fail "the link's target was not written"
"$tool" --seed 1 --state dangling.json >/dev/null 2>err.txt
[ $? -eq 2 ] && grep -q "symbolic link to a missing file" err.txt || fail "dangling: $(cat err.txt)"
[ -e real/none.json ] && fail "a dangling link's target was made"
rm -rf real link.json dangling.json err.txt

# Signals that end the process half way leave nothing behind; the exit status is the signal's.
CASE="signals"
outputs="--trace t.jsonl --state s.json --png p%d.png --every 500 --raw last.raw"
# SIGPIPE: standard output into a reader that stops.
# shellcheck disable=SC2086
"$tool" --seed 1 --frames 2000000000 --trace - --state s.json 2>/dev/null </dev/null | sed 2q >/dev/null
rm -f ./p*.png # numbered frames written before the signal are complete files
only fifo
for sig in TERM QUIT HUP INT USR1 ALRM; do
  # shellcheck disable=SC2086
  env --default-signal="$sig" "$tool" --seed 1 --frames 2000000000 $outputs >/dev/null 2>&1 </dev/null &
  pid=$!
  sleep 0.7
  kill -"$sig" $pid
  wait $pid
  code=$?
  [ $code -gt 128 ] || fail "SIG$sig: exit code $code"
  rm -f ./p*.png
  CASE="SIG$sig" only fifo
done
# SIGXCPU: a CPU time limit.
# shellcheck disable=SC2086
(ulimit -S -t 1; exec "$tool" --seed 1 --frames 2000000000 $outputs >/dev/null 2>&1 </dev/null)
[ $? -eq 152 ] || fail "SIGXCPU: exit code $?"
rm -f ./p*.png
CASE=SIGXCPU only fifo
# SIGXFSZ: a file size limit is a failed write (code 3), and nothing of the file stays.
(ulimit -f 40; exec "$tool" --seed 1 --frames 3 --raw big.raw --state s.json >/dev/null 2>err.txt)
code=$?
[ $code -eq 3 ] && grep -q "cannot write 'big.raw': File too large" err.txt ||
  fail "SIGXFSZ: exit code $code, $(cat err.txt)"
rm -f err.txt s.json # the other outputs are still written, each whole
CASE=SIGXFSZ only fifo

# Stale temporaries of any earlier scheme or run never block a run, as PID 1 neither.
CASE="stale temporaries"
touch .o.raw.1.1.tmp .corvanta-000000000000.tmp
"$tool" --seed 1 --raw o.raw >/dev/null 2>err.txt || fail "$CASE: $(cat err.txt)"
if command -v unshare >/dev/null && unshare --pid --fork --mount-proc true 2>/dev/null; then
  unshare --pid --fork --mount-proc "$tool" --seed 1 --raw o.raw --state s.json >/dev/null 2>err.txt ||
    fail "as PID 1: $(cat err.txt)"
fi
rm -f .o.raw.1.1.tmp .corvanta-000000000000.tmp err.txt o.raw s.json
only fifo

# Started with standard output (or all three) closed: the exit report never lands in an output.
CASE="closed descriptors"
"$tool" --seed 1 --frames 3 --trace t.jsonl --state s.json >&- 2>err.txt || fail "$CASE: $?"
[ "$(grep -c . t.jsonl)" = 3 ] && ! grep -q Refresh t.jsonl s.json || fail "$CASE: $(head -c 300 t.jsonl)"
"$tool" --seed 1 --frames 3 --trace t2.jsonl <&- >&- 2>&- || fail "$CASE, all three: $?"
[ "$(grep -c '^{' t2.jsonl)" = 3 ] && [ "$(grep -vc '^{' t2.jsonl)" = 0 ] ||
  fail "$CASE, all three: $(head -c 300 t2.jsonl)"
rm -f t.jsonl t2.jsonl s.json err.txt

# What used to pass in silence now says so.
CASE="warnings"
"$tool" --seed 1 --frames 3 --every 5 --png 'f%d.png' >/dev/null 2>err.txt
grep -q "warning: --every 5 is more than the flight's 3 frame(s)" err.txt || fail "--every: $(cat err.txt)"
"$tool" --press 5:a,,b >/dev/null 2>err.txt
grep -q "unknown key ',b'.*comma" err.txt || fail "--press a,,b: $(cat err.txt)"
"$tool" --help | grep -q "comma" || fail "--help does not name the comma key"
mkdir adir
for map in adir /dev/zero fifo; do
  timeout 20 "$tool" --seed 1 --map "$map" --state s.json >out.txt 2>err.txt </dev/null
  code=$?
  [ $code -eq 1 ] || fail "--map $map: exit code $code"
  grep -q "can't find it !" out.txt || fail "--map $map: stdout $(tail -c 100 out.txt)"
  grep -q "^corvanta-render: --map: cannot read '$map': it is a" err.txt || fail "--map $map: stderr $(cat err.txt)"
done
rm -rf adir out.txt err.txt f*.png
only fifo

[ $failures -eq 0 ] || exit 1
echo PASS
