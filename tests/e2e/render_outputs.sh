#!/usr/bin/env bash
# corvanta-render's outputs and start settings: screenshots, the DAC, states,
# numbered frames, map dumps, seeds and clock times that reproduce worlds.
set -u
build=$1
data=$(cd "$(dirname "$0")/../data" && pwd)
tool="$build/corvanta-render"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The value of one key of a flat JSON object.
field() { grep -o "\"$2\":[^,}]*" "$1" | head -n1 | cut -d: -f2; }
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}
size() { stat -c %s "$1"; }

# --help
"$tool" --help >help.txt 2>&1 || fail "--help exit code $?"
grep -q "^Usage: corvanta-render" help.txt || fail "--help shows no usage"

# A screenshot in every form, with the program's own console texts on stdout.
"$tool" --seed 5 --frames 3 --raw shot.raw --png shot.png --dac dac.bin --state state.json \
  >out.txt 2>err.txt || fail "screenshot run exit code $?"
[ "$(size shot.raw)" = 64000 ] || fail "raw is not 64000 bytes"
[ "$(png_size shot.png)" = 320x200 ] || fail "png is $(png_size shot.png), not 320x200"
[ "$(size dac.bin)" = 768 ] || fail "dac is not 768 bytes"
od -An -tu1 -v dac.bin | tr -s ' ' '\n' | awk 'NF && $1 > 63 { bad = 1 } END { exit bad }' ||
  fail "dac holds values above 63"
grep -q "Landscape Genesis" out.txt || fail "no genesis text on stdout"
grep -q "Refresh Rate" out.txt || fail "no exit report on stdout"
[ -s err.txt ] && fail "unexpected stderr: $(cat err.txt)"
[ "$(field state.json frame_count)" = 3 ] || fail "state frame_count $(field state.json frame_count)"
for key in frame_count cam_x cam_y cam_z heading speed climb_rate turn_rate palette_selection \
           autopilot_on gravity_on map_view_on field_size half_field mouse_moved rand15_seed; do
  grep -q "\"$key\":" state.json || fail "state lacks $key"
done
colours=$(od -An -tu1 -v shot.raw | tr -s ' ' '\n' | sort -u | grep -c .)
[ "$colours" -gt 8 ] || fail "the screenshot shows only $colours colours"

# --scale: K times larger and 4:3.
"$tool" --seed 5 --frames 3 --png big.png --scale 3 >/dev/null || fail "scaled run failed"
[ "$(png_size big.png)" = 960x720 ] || fail "scaled png is $(png_size big.png)"

# Same seed, same pictures; --time picks the seed the clock would.
"$tool" --seed 5 --frames 3 --raw again.raw >/dev/null
cmp -s shot.raw again.raw || fail "same seed, different picture"
"$tool" --time 1234567 --frames 2 --state t1.json --dump-maps t1 >/dev/null || fail "--time run"
"$tool" --time 1234567 --frames 2 --state t2.json --dump-maps t2 >/dev/null
cmp -s t1/altitude.pgm t2/altitude.pgm && cmp -s t1.json t2.json || fail "same --time, other world"
seed=$(field t1/world.json world_seed)
{ [ "$seed" -ge 0 ] && [ "$seed" -le 31999 ]; } || fail "world seed $seed"
"$tool" --seed "$seed" --frames 2 --state t3.json --dump-maps t3 >/dev/null
cmp -s t1/altitude.pgm t3/altitude.pgm || fail "--seed of the --time world gives another world"

# Map dumps: two PGMs (marked as dumps for corvanta-mkmap), a PNG and the world's figures.
mark='# corvanta-dump: image row x is map x, image column y is map y'
for f in altitude shading; do
  [ "$(head -n 4 t3/$f.pgm)" = "$(printf 'P5\n%s\n512 512\n255' "$mark")" ] ||
    fail "$f.pgm header"
  [ "$(size t3/$f.pgm)" = $((262159 + ${#mark} + 1)) ] || fail "$f.pgm size"
done
[ "$(png_size t3/shading.png)" = 512x512 ] || fail "shading.png is $(png_size t3/shading.png)"
for key in world_seed lake_level altitude_sum shading_sum lake_cells rand15_seed; do
  grep -q "\"$key\":[0-9]" t3/world.json || fail "world.json lacks $key"
done
[ "$(field t3/world.json lake_level)" = 60 ] || fail "a synthesised world's lake level"

# Numbered frames: every 3rd of 10, named by frame.
mkdir frames
"$tool" --seed 9 --frames 10 --raw 'frames/%02d.raw' --png 'frames/f%d.png' --every 3 >/dev/null ||
  fail "--every run failed"
[ "$(ls frames | tr '\n' ' ')" = "03.raw 06.raw 09.raw f3.png f6.png f9.png " ] ||
  fail "numbered frames: $(ls frames | tr '\n' ' ')"
# Without --every a numbered name takes the last frame's number.
"$tool" --seed 9 --frames 4 --raw 'last%d.raw' >/dev/null
[ -f last4.raw ] || fail "no last4.raw"

# Start settings land before the first frame; a speed of 0 keeps the position.
"$tool" --seed 5 --camera 100000,200000,30000,900 --speed 0 --field 192 --no-autopilot \
  --gravity --map-view --palette 2 --state s.json >/dev/null || fail "settings run failed"
for kv in cam_x:100000 cam_y:200000 heading:900 speed:0 field_size:192 half_field:96 \
          autopilot_on:false gravity_on:true map_view_on:true palette_selection:2; do
  [ "$(field s.json "${kv%%:*}")" = "${kv#*:}" ] || fail "setting ${kv%%:*}: $(field s.json "${kv%%:*}")"
done

# Escape in a --press ends the flight there; the outputs are that frame's.
"$tool" --seed 5 --frames 50 --press 4:+,esc,+ --state esc.json --trace esc.jsonl >/dev/null
[ "$(field esc.json frame_count)" = 4 ] || fail "escape at 4 ended at $(field esc.json frame_count)"
[ "$(grep -c . esc.jsonl)" = 4 ] || fail "trace of an escaped flight has $(grep -c . esc.jsonl) lines"
[ "$(field esc.json speed)" = $((-2000 - 512)) ] || fail "keys after Escape: speed $(field esc.json speed)"

# The mouse: absent unless given, then (320, 100) until its first frame.
"$tool" --seed 5 --frames 3 --no-autopilot --mouse 5:0,0 --state m1.json >/dev/null 2>&1
[ "$(field m1.json mouse_moved)" = false ] || fail "the mouse moved before its frame"
[ "$(field m1.json turn_rate)" = 0 ] || fail "turn rate before the mouse frame"
"$tool" --seed 5 --frames 2 --no-autopilot --mouse 2:639,0 --state m2.json >/dev/null
[ "$(field m2.json mouse_moved)" = true ] || fail "the mouse did not move"
[ "$(field m2.json turn_rate)" = 158 ] || fail "mouse at x 639: turn rate $(field m2.json turn_rate)"
[ "$(field m2.json climb_rate)" = 1250 ] || fail "mouse at y 0: climb rate $(field m2.json climb_rate)"

# An external map under any name; its lake level comes from the image.
"$tool" --seed 3 --map "$data/pcx/pattern.pcx" --frames 2 --dump-maps ext \
  --png ext.png >ext.txt || fail "external map run exit code $?"
grep -q "Loading External Map" ext.txt || fail "the map was not loaded"
[ "$(field ext/world.json external_map)" = true ] || fail "world.json: not an external map"

ls -a | grep -q '\.tmp$' && fail "temporaries left: $(ls -a | grep '\.tmp$')"
[ $failures -eq 0 ] || exit 1
echo PASS
