#!/usr/bin/env bash
# corvanta-render against hostile inputs and names: outputs that are inputs or each
# other by another name, replays that fail over their --record target, names ffmpeg
# would parse, runs stopped or starved half way, parallel recordings, flight files that
# lie about their end or point at other files. Each row gives the exit code, a piece
# of the message, and every file that was there must be there unchanged afterwards,
# with no temporary left.
set -u
source "$(dirname "$0")/lib/hostile_rows.bash" # row()
build=$(cd "$1" && pwd)
data=$(cd "$(dirname "$0")/../data" && pwd)
export tool="$build/corvanta-render"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $CASE: $*"; failures=$((failures + 1)); }
have_ffmpeg=0
command -v ffmpeg >/dev/null && have_ffmpeg=1

# The fixtures every row starts from: a true flight, one with a checkpoint that lies,
# another flight, a map and a link to the lying flight.
fixtures="$work/fixtures"
mkdir "$fixtures"
cd "$fixtures"
"$tool" --seed 3 --frames 1500 --press 5:a --press 800:m --record f.flight >/dev/null 2>&1 ||
  { echo "no fixture flight"; exit 1; }
sed '0,/^700 c /s/^700 c ./700 c 0/' f.flight >lie.flight
"$tool" --seed 9 --frames 20 --record kept.flight >/dev/null 2>&1
cp "$data/pcx/pattern.pcx" m.pcx
ln -s lie.flight link.flight
sums=$(sha256sum ./* | sort)

# Outputs that are inputs, or each other, by any name: refused before any work.
row 2 "--record 'lie.flight' would overwrite an input, --replay ('./lie.flight')" \
  '"$tool" --replay ./lie.flight --record lie.flight'
row 2 "would overwrite an input, --replay" '"$tool" --replay lie.flight --record link.flight'
row 2 "would overwrite an input, --replay" 'ln lie.flight hard.flight; "$tool" --replay lie.flight --record hard.flight'
row 2 "--record 'm.pcx' would overwrite an input, --map" '"$tool" --map m.pcx --record m.pcx'
row 2 "--png 'm.pcx' would overwrite an input, --map" '"$tool" --map m.pcx --png m.pcx'
row 2 "--state 'f.flight' would overwrite an input, --replay" '"$tool" --replay f.flight --state f.flight'
row 2 "would overwrite an input, the MAP.PCX here" 'cp m.pcx MAP.PCX; "$tool" --seed 1 --record MAP.PCX' 'cmp -s m.pcx MAP.PCX'
row 2 "--state 'x' and --record 'x' name the same file" '"$tool" --seed 1 --record x --state x' '[ ! -e x ]'
row 2 "--state 'x' and --trace 'x' name the same file" '"$tool" --seed 1 --trace x --state x'
row 2 "--raw 'x' and --png 'x' name the same file" '"$tool" --seed 1 --png x --raw x'
row 2 "--png 'd/altitude.pgm' and --dump-maps 'd/altitude.pgm' name the same file" \
  '"$tool" --seed 1 --dump-maps d --png d/altitude.pgm' '[ ! -e d ]'

# A replay that is not the recorded flight leaves its --record target as it was.
row 4 "pass 700: the flight state differs from the recorded checkpoint" \
  '"$tool" --replay lie.flight --record kept.flight'
row 4 "" '"$tool" --replay lie.flight --record new.flight' '[ ! -e new.flight ]'
row 0 "" '"$tool" --replay f.flight --record again.flight && cmp -s f.flight again.flight'

# --dump-maps: every name checked before any work, all or none.
row 2 "--dump-maps: cannot write 'D/shading.pgm': it is a pipe" \
  'mkdir D; echo old >D/altitude.pgm; mkfifo D/shading.pgm; "$tool" --seed 1 --dump-maps D' \
  '[ "$(cat D/altitude.pgm)" = old ] && [ "$(ls D | tr "\n" " ")" = "altitude.pgm shading.pgm " ]'
row 2 "--dump-maps: cannot write 'D/world.json': it is a directory" \
  'mkdir -p D/world.json; echo old >D/altitude.pgm; "$tool" --seed 1 --dump-maps D' \
  '[ "$(cat D/altitude.pgm)" = old ] && [ "$(ls D | tr "\n" " ")" = "altitude.pgm world.json " ]'

# A replay's map: only a plain file name beside the flight file; no other file hashed.
sha=$(sha256sum "$fixtures/m.pcx" | cut -d' ' -f1)
with_map() { # the true flight over the map, its map line naming $1
  echo "\"\$tool\" --map m.pcx --frames 40 --record mf.flight >/dev/null 2>&1 && sed -i 's|^map .*|map $sha $1|' mf.flight && $2"
}
row 2 "was recorded over the map '../secret/m.pcx', a name with a directory in it (give the map with --map FILE)" \
  "mkdir secret; cp m.pcx secret/; $(with_map ../secret/m.pcx '"$tool" --replay mf.flight')"
row 2 "was recorded over the map '/etc/passwd', a name with a directory in it" \
  "$(with_map /etc/passwd '"$tool" --replay mf.flight')"
row 2 "recorded over the map 'm.pcx', which is not beside it (give it with --map FILE)" \
  "mkdir away; $(with_map m.pcx 'mv mf.flight away/; "$tool" --replay away/mf.flight')"
row 2 "is not the one flight file 'mf.flight' was recorded over (the recorded map's SHA-256 is $sha)" \
  "$(with_map m.pcx 'cp /etc/passwd other.pcx; "$tool" --replay mf.flight --map other.pcx')" \
  '! grep -q "$(sha256sum other.pcx | cut -c1-64)" err.txt'
row 0 "" "\"\$tool\" --map \"\$PWD/m.pcx\" --frames 5 --record abs.flight && grep -q '^map $sha m.pcx\$' abs.flight"

# Flight files that lie or are not what they seem; a file is looked at before it is read.
header=$(sed -n '1,/^check /p' "$fixtures/kept.flight")
export header
row 2 "lies more than 700 passes after the last checkpoint" \
  "{ echo \"\$header\"; echo 'end 2147483647 stop'; echo 'state {\"frame_count\":3000}'; } >end.flight; \"\$tool\" --replay end.flight"
row 2 "the end line says pass 600, the final state frame_count 3000" \
  "{ echo \"\$header\"; echo 'end 600 stop'; echo 'state {\"frame_count\":3000}'; } >end.flight; \"\$tool\" --replay end.flight"
row 2 "line 1: the file begins with a UTF-8 byte-order mark" \
  "{ printf '\\357\\273\\277'; cat kept.flight; } >bom.flight; \"\$tool\" --replay bom.flight"
row 0 "replaying its 1 pass without the final check" \
  "echo \"\$header\" >head.flight; \"\$tool\" --replay head.flight --state s.json && grep -q '\"frame_count\":1,' s.json"
row 2 "a mouse line in a flight recorded without a mouse ('mouse absent')" \
  "{ echo \"\$header\"; echo '3 m 10 10'; } >m.flight; \"\$tool\" --replay m.flight"
row 2 "not a flight file" "head -c 100000 /dev/zero | tr '\\0' '\\377' >ff.flight; \"\$tool\" --replay ff.flight"

# Words: an unreadable MAP.PCX here is explained; a file of 0xFF bytes is not text.
row 1 "cannot read the map 'MAP.PCX': it is a directory" 'mkdir MAP.PCX; "$tool" --seed 1'
row 1 "cannot read the map 'map.pcx': it is a pipe" 'mkfifo map.pcx; "$tool" --seed 1'
row 0 "(it is a file of another kind)" "head -c 5000 /dev/zero | tr '\\0' '\\377' >ff.pcx; \"\$tool\" --seed 1 --map ff.pcx"
row 2 "--help takes no value" '"$tool" --help=1'
row 2 "unknown option '--version'" '"$tool" --version extra'
row 2 "unexpected argument 'extra'" '"$tool" --help extra'

# --video: names that ffmpeg would parse are only ours; the video lands under them.
if [ $have_ffmpeg = 1 ]; then
  at_root=$(find / -maxdepth 1 -name '.corvanta-*' 2>/dev/null)
  row 0 "" 'mkdir file:; "$tool" --seed 1 --frames 20 --video file:/x.mkv && [ -s file:/x.mkv ]'
  row 0 "" 'mkdir pipe:; "$tool" --seed 1 --frames 20 --video pipe:/x.mkv && [ -s pipe:/x.mkv ] && ! grep -q matroska out.txt'
  row 0 "" 'mkdir -- -v; "$tool" --seed 1 --frames 20 --video -v/x.mp4 && [ -s -v/x.mp4 ]'
  [ "$(find / -maxdepth 1 -name '.corvanta-*' 2>/dev/null)" = "$at_root" ] || { CASE="file: names"; fail "a temporary at /"; }
fi

# Stopped half way: SIGTERM before the first flush keeps the old flight; later, the
# flight so far is in place and replays; SIGKILL under --video leaves no file and no ffmpeg.
CASE="SIGTERM in the first second"
rm -rf "$work/case" && cp -a "$fixtures" "$work/case" && cd "$work/case"
"$tool" --seed 2 --frames 1000000 --record kept.flight >/dev/null 2>&1 &
pid=$!
sleep 0.4
kill -TERM $pid
wait $pid
cmp -s kept.flight "$fixtures/kept.flight" || fail "the old flight changed"
CASE="SIGTERM after 2.5 s"
"$tool" --seed 2 --frames 1000000 --record kept.flight >/dev/null 2>&1 &
pid=$!
sleep 2.5
kill -TERM $pid
wait $pid
"$tool" --replay kept.flight >/dev/null 2>err.txt || fail "does not replay: $(cat err.txt)"
grep -q "cut short" err.txt || fail "$(cat err.txt)"
[ -z "$(find . -name '.corvanta-*')" ] || fail "a temporary is left"
if [ $have_ffmpeg = 1 ]; then
  CASE="SIGKILL under --video"
  "$tool" --seed 1 --frames 1000000 --video v.mp4 >/dev/null 2>&1 &
  pid=$!
  sleep 2
  encoder=$(pgrep -P $pid)
  kill -KILL $pid
  wait $pid 2>/dev/null
  sleep 1
  [ -n "$encoder" ] || fail "no ffmpeg was seen"
  for e in $encoder; do
    state=$(awk '{print $3}' "/proc/$e/stat" 2>/dev/null)
    [ -z "$state" ] || [ "$state" = Z ] || fail "ffmpeg $e still runs ($state)"
  done
  [ -z "$(ls -A | grep -e v.mp4 -e '^\.corvanta-')" ] || fail "left: $(ls -A)"
fi

# Fifteen runs recording to one name: one flight comes out whole, the others are refused.
# They start together (each waits for the file "go") and fly long enough to overlap on
# a loaded machine: a run that began after another had finished would rightly record over
# its flight.
for kind in new existing; do
  CASE="15 parallel recordings to a $kind name"
  rm -rf "$work/case" && cp -a "$fixtures" "$work/case" && cd "$work/case"
  target=$([ $kind = new ] && echo par.flight || echo kept.flight)
  for i in $(seq 15); do
    (while [ ! -e go ]; do sleep 0.01; done
     "$tool" --seed "$i" --frames 20000 --record $target >/dev/null 2>"err.$i"; echo $? >"rc.$i") &
  done
  sleep 0.2
  touch go
  wait
  [ "$(cat rc.* | grep -c '^0$')" = 1 ] || fail "exit codes $(cat rc.* | sort | uniq -c | tr '\n' ' ')"
  [ "$(cat err.* | grep -c -e 'is being recorded by another run' -e 'another run made it meanwhile')" = 14 ] ||
    fail "$(cat err.* | sort | uniq -c)"
  "$tool" --replay $target >/dev/null 2>err.txt || fail "the flight does not replay: $(cat err.txt)"
done

# A full disk: the old flight stays, the video says so in plain words.
CASE="full disk"
rm -rf "$work/case" && mkdir -p "$work/case/full" && cd "$work/case"
if mount -t tmpfs -o size=64k none full 2>/dev/null; then
  cp "$fixtures/kept.flight" full/
  head -c 1000000 /dev/zero >full/fill 2>/dev/null
  "$tool" --seed 1 --frames 100 --record full/kept.flight >/dev/null 2>err.txt
  code=$?
  [ $code -eq 3 ] && grep -q "No space left on device" err.txt || fail "--record: $code $(cat err.txt)"
  cmp -s full/kept.flight "$fixtures/kept.flight" || fail "the old flight changed"
  rm full/fill
  if [ $have_ffmpeg = 1 ]; then
    "$tool" --seed 1 --frames 300 --video full/v.mkv >/dev/null 2>err.txt
    code=$?
    [ $code -eq 3 ] && [ "$(cat err.txt)" = "corvanta-render: --video: no space left on the device for 'full/v.mkv'" ] ||
      fail "--video: $code $(cat err.txt)"
  fi
  [ "$(ls -A full)" = kept.flight ] || fail "left: $(ls -A full)"
  umount full
else
  echo "(no tmpfs mount here: the full-disk rows are skipped)"
fi

# Without /proc an unnamed file is still put in place, and nothing is left.
CASE="no /proc"
# A sanitized build reads its options and checks its leaks through /proc, so this row
# is the release build's.
if [ "${CORVANTA_SANITIZED:-0}" != 1 ] && unshare -m true 2>/dev/null; then
  rm -rf "$work/case" && mkdir "$work/case" && cd "$work/case"
  unshare -m sh -c "mount -t tmpfs none /proc && '$tool' --seed 1 --frames 3 --trace t.jsonl --record r.flight" \
    >/dev/null 2>err.txt || fail "$(cat err.txt)"
  [ "$(wc -l <t.jsonl)" = 3 ] && grep -q '^end 3 stop$' r.flight || fail "outputs: $(ls -A)"
  [ -z "$(find . -name '.corvanta-*')" ] || fail "a temporary is left"
fi

[ $failures -eq 0 ] && echo "render hostile inputs: all rows hold"
exit $((failures > 0))
