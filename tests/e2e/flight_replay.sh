#!/usr/bin/env bash
# Flights as files with corvanta-render: a scripted flight recorded and replayed
# gives the same frames, trace and state; a file cut short replays to its last
# complete line; a map is found and checked by its SHA-256; hostile files are
# refused with their line and nothing written; a divergence ends with code 4.
set -u
build=$(cd "$1" && pwd)
data=$(cd "$(dirname "$0")/../data" && pwd)
tool="$build/corvanta-render"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { grep -o "\"$2\":[^,}]*" "$1" | head -n1 | cut -d: -f2; }

# Keys of every kind, a lone trailing 0, the mouse moving and resting, field sizes,
# palette effects, the map view, Escape in the middle of a drain.
script="--seed 4711 --frames 3000 --press 2:a --press 4:+,+,- --press 6:left,left,up --press 9:m
  --press 12:p,f,f --press 15:c,r,s --press 20:M,J,g --press 25:center --press 30:A,x,comma
  --press 40:down,right --mouse 8:500,20 --mouse 9:500,20 --mouse 18:10,190 --mouse 700:320,100
  --press 1500:m,f --press 2999:esc,+"
mkdir rec rep
# shellcheck disable=SC2086
"$tool" $script --record f.flight --state rec.json --trace rec.jsonl --raw 'rec/%04d.raw' --every 7 \
  >/dev/null 2>err.txt || fail "recording: exit code $?, $(cat err.txt)"
grep -q '^end 2999 escape$' f.flight || fail "the flight does not end by Escape at 2999: $(tail -n2 f.flight)"
grep -q '^2100 c ' f.flight || fail "no checkpoint at 2100"
"$tool" --replay f.flight --state rep.json --trace rep.jsonl --raw 'rep/%04d.raw' --every 7 \
  >/dev/null 2>err.txt || fail "replay: exit code $?, $(cat err.txt)"
[ -s err.txt ] && fail "replay said: $(cat err.txt)"
cmp -s rec.json rep.json || fail "the replayed state differs: $(cat rep.json)"
cmp -s rec.jsonl rep.jsonl || fail "the replayed trace differs"
diff -r rec rep >/dev/null || fail "the replayed frames differ"
[ "$(ls rep | wc -l)" = 428 ] || fail "replayed $(ls rep | wc -l) frames"
# A replay may be recorded again: the same flight file comes out.
"$tool" --replay f.flight --record again.flight >/dev/null 2>&1 || fail "re-recording: $?"
cmp -s f.flight again.flight || fail "a re-recorded replay differs from its flight file"

# Cut short after a checkpoint line, in the middle of a line: replayed to the last
# complete line, with a warning naming it.
head -n "$(grep -n '^1400 c ' f.flight | cut -d: -f1)" f.flight >cut.flight
printf '1501 k 4' >>cut.flight
"$tool" --replay cut.flight --state cut.json >/dev/null 2>err.txt || fail "cut short: exit code $?"
grep -q "warning: flight file 'cut.flight': the file is cut short after line [0-9]* (its last line is incomplete): replaying its 1400 passes" err.txt ||
  fail "cut short: $(cat err.txt)"
[ "$(field cut.json frame_count)" = 1400 ] || fail "cut short: replayed to $(field cut.json frame_count)"
sed -n 1400p rec.jsonl | cmp -s - cut.json || fail "cut short: the state of pass 1400 differs"

# A map is found by its recorded name, beside the flight file, or by --map; another is refused.
cp "$data/pcx/pattern.pcx" hills.pcx
"$tool" --map hills.pcx --frames 300 --press 100:m --record map.flight --state map.json >/dev/null ||
  fail "map recording: $?"
grep -q "^map [0-9a-f]\{64\} hills.pcx$" map.flight || fail "map line: $(grep ^map map.flight)"
mkdir elsewhere away
cp map.flight away/
(cd elsewhere && "$tool" --replay ../away/map.flight >/dev/null 2>err.txt)
grep -q "recorded over the map 'hills.pcx', which is not beside it (give it with --map FILE)" elsewhere/err.txt ||
  fail "missing map: $(cat elsewhere/err.txt)"
cp hills.pcx away/
(cd elsewhere && "$tool" --replay ../away/map.flight --state s.json >/dev/null 2>err.txt) ||
  fail "map beside the flight file: $(cat elsewhere/err.txt)"
cmp -s map.json elsewhere/s.json || fail "the map replay's state differs"
printf 'x' | cat hills.pcx - >other.pcx
"$tool" --replay map.flight --map other.pcx --state s2.json >/dev/null 2>err.txt
code=$?
[ $code -eq 2 ] && grep -q "the map 'other.pcx' is not the one flight file 'map.flight' was recorded over" err.txt ||
  fail "another map: exit code $code, $(cat err.txt)"
[ -e s2.json ] && fail "another map: an output was written"
"$tool" --replay f.flight --map hills.pcx >/dev/null 2>err.txt
[ $? -eq 2 ] && grep -q "recorded over a world made from its seed" err.txt || fail "--map without a map: $(cat err.txt)"
# A MAP.PCX in the directory is not taken for a flight recorded without one.
cp hills.pcx MAP.PCX
"$tool" --replay f.flight --state nomap.json >/dev/null 2>err.txt || fail "MAP.PCX present: $(cat err.txt)"
cmp -s rec.json nomap.json || fail "a MAP.PCX in the directory changed the replay"
rm MAP.PCX

# Hostile flight files: code 2, a message with the line, no world made, nothing written.
mkdir hostile
pass_line=$(grep -n '^4 k ' f.flight | cut -d: -f1)
while IFS='|' read -r name edit message; do
  [ -z "$name" ] && continue
  sed "$edit" f.flight >"hostile/$name.flight"
  (cd hostile && "$tool" --replay "$name.flight" --state s.json --png p.png --trace t.jsonl \
    >out.txt 2>err.txt)
  code=$?
  [ $code -eq 2 ] || fail "$name: exit code $code"
  grep -q "^corvanta-render: flight file '$name.flight': $message" hostile/err.txt ||
    fail "$name: $(cat hostile/err.txt)"
  grep -q "Landscape Genesis" hostile/out.txt && fail "$name: a world was made"
  left=$(ls hostile | grep -v -e '\.flight$' -e '^out.txt$' -e '^err.txt$')
  [ -z "$left" ] || fail "$name: left $left"
done <<EOF
no-header|1d|line 1: not a flight file
version-9|1s/ 1$/ 9/|line 1: flight file version 9; this program reads version 1
broken-seed|2s/.*/seed 1x/|line 2: the seed must be
no-start|/^start/d|line [0-9]*: expected 'mouse-read X Y' or the 'start' line
key-300|${pass_line}s/.*/4 k 300/|line $pass_line: a key code must be a whole number 0..255
huge-pass|${pass_line}s/^4 /99999999999999 /|line $pass_line: expected a pass line
garbage|${pass_line}s/.*/!@ garbage/|line $pass_line: expected a pass line
EOF
printf 'corvanta-flight 1\n' >hostile/header-only.flight
(cd hostile && "$tool" --replay header-only.flight >/dev/null 2>err.txt)
[ $? -eq 2 ] && grep -q "the header ends at line 1" hostile/err.txt || fail "header only: $(cat hostile/err.txt)"
{ head -n "$pass_line" f.flight; printf '5 k'; for _ in $(seq 1000000); do printf ' 1'; done; echo; } \
  >hostile/million.flight
(cd hostile && "$tool" --replay million.flight --state s.json >/dev/null 2>err.txt)
[ $? -eq 2 ] && grep -q "line $((pass_line + 1)) is longer than 32768 bytes" hostile/err.txt ||
  fail "a million events: $(cat hostile/err.txt)"
[ -e hostile/s.json ] && fail "a million events: an output was written"

# A flight that is not the recorded one: code 4 at the first checkpoint that differs,
# nothing written.
sed "${pass_line}s/.*/4 k 43 43 43/" f.flight >diverged.flight
"$tool" --replay diverged.flight --state d.json --trace d.jsonl --png d.png >/dev/null 2>err.txt
code=$?
[ $code -eq 4 ] || fail "divergence: exit code $code"
grep -q "the replay is not the recorded flight: pass 700: the flight state differs from the recorded checkpoint (the start matched)" err.txt ||
  fail "divergence: $(cat err.txt)"
ls d.json d.jsonl d.png 2>/dev/null && fail "divergence: an output was written"

# The size of a 10-minute flight (42,000 passes) steered by the mouse twice a second.
mice=$(awk 'BEGIN { srand(3); x = 320; y = 100;
  for (f = 10; f < 42000; f += 35) { x += int(rand() * 81) - 40; y += int(rand() * 25) - 12;
    if (x < 0) x = 0; if (x > 639) x = 639; if (y < 0) y = 0; if (y > 199) y = 199;
    printf "--mouse %d:%d,%d ", f, x, y } }')
# shellcheck disable=SC2086
"$tool" --seed 77 --frames 42000 $mice --press 5000:+,+ --record ten.flight --state ten.json >/dev/null ||
  fail "ten minutes: $?"
size=$(stat -c %s ten.flight)
echo "a 10-minute flight steered twice a second: $size bytes"
[ "$size" -le 102400 ] || fail "a 10-minute flight takes $size bytes"
"$tool" --replay ten.flight --state ten2.json >/dev/null 2>err.txt || fail "ten minutes replay: $(cat err.txt)"
cmp -s ten.json ten2.json || fail "the 10-minute replay's state differs"

# A flight file of several pieces (it is read as it is flown): a key and a mouse line
# every pass, so that passes fall across the pieces' ends.
busy=$(awk 'BEGIN { for (f = 2; f <= 9000; f++) printf " --press %d:x --mouse %d:%d,%d", f, f, (f * 7) % 640, (f * 3) % 200 }')
# shellcheck disable=SC2086
"$tool" --seed 5 --frames 9000 $busy --record busy.flight --state busy.json >/dev/null || fail "busy: $?"
[ "$(stat -c %s busy.flight)" -gt 200000 ] || fail "busy: only $(stat -c %s busy.flight) bytes"
"$tool" --replay busy.flight --state busy2.json >/dev/null 2>err.txt || fail "busy replay: $(cat err.txt)"
cmp -s busy.json busy2.json || fail "the busy replay's state differs"

[ $failures -eq 0 ] || exit 1
echo PASS
