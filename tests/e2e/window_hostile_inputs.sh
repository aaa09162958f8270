#!/usr/bin/env bash
# corvanta --record/--replay against hostile inputs and names: outputs that are inputs
# or each other by another name, a replay that fails over its --record target, a
# recording stopped in its first second or on a full disk, flight files that lie or
# point at other files, options with stray values. Each row gives the exit code and a
# piece of the message; every file that was there is there unchanged afterwards.
set -u
source "$(dirname "$0")/lib/hostile_rows.bash" # row()
build=$(cd "$1" && pwd)
data=$(cd "$(dirname "$0")/../data" && pwd)
render="$build/corvanta-render"
[ -x "$build/corvanta" ] && [ -x "$render" ] || { echo "no corvanta"; exit 77; }
source "$(dirname "$0")/lib/xvfb.bash"
failures=0
fail() { echo "FAIL: $CASE: $*"; failures=$((failures + 1)); }
export CORVANTA=$build/corvanta

fixtures="$work/fixtures"
mkdir "$fixtures"
cd "$fixtures"
"$render" --seed 3 --frames 1500 --press 5:a --record f.flight >/dev/null 2>&1 || { echo "no fixture"; exit 1; }
sed '0,/^700 c /s/^700 c ./700 c 0/' f.flight >lie.flight
# A start that differs: the window's replay ends before its first pass.
sed 's/^check ./check 0/' f.flight >start.flight
[ "$(grep '^check ' start.flight)" != "$(grep '^check ' f.flight)" ] || sed -i 's/^check ./check 1/' start.flight
"$render" --seed 9 --frames 20 --record kept.flight >/dev/null 2>&1
cp "$data/pcx/pattern.pcx" m.pcx
ln -s lie.flight link.flight
sums=$(sha256sum ./* | sort)

row 2 "--record 'lie.flight' would overwrite an input, --replay ('./lie.flight')" \
  '"$CORVANTA" --replay ./lie.flight --record lie.flight'
row 2 "would overwrite an input, --replay" '"$CORVANTA" --replay lie.flight --record link.flight'
row 2 "--record 'm.pcx' would overwrite an input, --map" '"$CORVANTA" --map m.pcx --record m.pcx'
row 2 "--state 'f.flight' would overwrite an input, --replay" '"$CORVANTA" --replay f.flight --state f.flight'
row 2 "would overwrite an input, the MAP.PCX here" 'cp m.pcx MAP.PCX; "$CORVANTA" --record MAP.PCX' \
  'cmp -s m.pcx MAP.PCX'
row 2 "--record 'x' and --state 'x' name the same file" '"$CORVANTA" --record x --state x' '[ ! -e x ]'
row 2 "a name with a directory in it (give the map with --map FILE)" \
  'sed "s|^seed .*|&\nmap $(sha256sum m.pcx | cut -c1-64) ../m.pcx|" kept.flight >mf.flight; "$CORVANTA" --replay mf.flight'
row 2 "lies more than 700 passes after the last checkpoint" \
  '{ sed -n "1,/^check /p" kept.flight; echo "end 2147483647 stop"; echo "state {\"frame_count\":3000}"; } >e.flight; "$CORVANTA" --replay e.flight'
row 2 "--help takes no value" '"$CORVANTA" --help=1'
row 2 "unexpected argument 'extra'" '"$CORVANTA" --version extra'

# In the window: a replay that is not the recorded flight leaves its --record target.
# lie.flight diverges at pass 700, ten seconds in: the recording has been flushed by then.
row 4 "pass 700: the flight state differs from the recorded checkpoint" \
  '"$CORVANTA" --replay lie.flight --record kept.flight'
row 4 "the replay is not the recorded flight" '"$CORVANTA" --replay start.flight --record new.flight' \
  '[ ! -e new.flight ]'

# A recording stopped in its first second: the window ends as after Escape, so the
# old flight is either kept or replaced by the whole (short) new one, never by a part.
CASE="SIGTERM in the first second"
rm -rf "$work/case" && cp -a "$fixtures" "$work/case" && cd "$work/case"
"$CORVANTA" --seed 4711 --record kept.flight >/dev/null 2>err.txt </dev/null &
pid=$!
[ -n "$(find_window)" ] || fail "no window"
kill -TERM $pid
wait_for_exit $pid || { fail "still running"; kill -9 $pid; }
if ! cmp -s kept.flight "$fixtures/kept.flight"; then
  grep -q '^state {' kept.flight || fail "neither the old flight nor a whole one: $(wc -c <kept.flight) bytes"
  "$render" --replay kept.flight >/dev/null 2>err2.txt || fail "the new flight does not replay: $(cat err2.txt)"
fi
[ -z "$(find . -name '.corvanta-*')" ] || fail "a temporary is left"

# A full disk: exit 3, said once, the old flight kept.
CASE="full disk"
rm -rf "$work/case" && mkdir -p "$work/case/full" && cd "$work/case"
if mount -t tmpfs -o size=64k none full 2>/dev/null; then
  cp "$fixtures/kept.flight" full/
  head -c 1000000 /dev/zero >full/fill 2>/dev/null
  timeout 60 "$CORVANTA" --seed 4711 --record full/kept.flight >/dev/null 2>err.txt </dev/null
  code=$?
  [ $code -eq 3 ] || fail "exit code $code: $(cat err.txt)"
  [ "$(grep -c "cannot write 'full/kept.flight': No space left on device" err.txt)" = 1 ] ||
    fail "said $(grep -c "cannot write" err.txt) times: $(cat err.txt)"
  cmp -s full/kept.flight "$fixtures/kept.flight" || fail "the old flight changed"
  umount full
else
  echo "(no tmpfs mount here: the full-disk row is skipped)"
fi

[ $failures -eq 0 ] && echo "window hostile inputs: all rows hold"
exit $((failures > 0))
