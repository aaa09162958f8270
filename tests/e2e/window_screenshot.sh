#!/usr/bin/env bash
# F12 and Print Screen write the frame of the pass that read the key as the PNG that
# corvanta-render makes of that frame (--scale 4, 1280 x 960), named by world and frame;
# the window's title names the world. With the autopilot and no other key, a flight
# is the same in both programs.
set -u
build=$1
data=$(cd "$(dirname "$0")/../data" && pwd)
source "$(dirname "$0")/lib/xvfb.bash"
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

# shoot TITLE PREFIX RENDER-OPTIONS... -- CORVANTA-OPTIONS...
shoot() {
  local title=$1 prefix=$2 render_options=() shot frame
  shift 2
  while [ "$1" != -- ]; do render_options+=("$1"); shift; done
  shift
  "$build/corvanta" "$@" >out.txt 2>err.txt </dev/null &
  local pid=$!
  [ -n "$(find_window "^$title\$")" ] || { fail "no window titled '$title'"; kill -9 $pid; return; }
  sleep 0.8
  xdotool key F12
  sleep 0.4
  xdotool key Print
  sleep 0.4
  xdotool key Escape
  wait_for_exit $pid || { fail "still running after Escape"; kill -9 $pid; return; }
  wait $pid || fail "$title: exit code $?"
  local shots=("$prefix"-*.png)
  [ ${#shots[@]} -eq 2 ] && [ -f "${shots[0]}" ] || { fail "$title: shots ${shots[*]}"; return; }
  for shot in "${shots[@]}"; do
    frame=${shot#"$prefix"-}
    frame=${frame%.png}
    grep -qx "corvanta: screenshot $shot" err.txt || fail "$shot: not reported: $(cat err.txt)"
    [ "$(png_size "$shot")" = 1280x960 ] || fail "$shot is $(png_size "$shot")"
    "$build/corvanta-render" "${render_options[@]}" --frames "$frame" --png ref.png --scale 4 \
      >/dev/null 2>&1 || fail "corvanta-render failed for frame $frame"
    cmp -s "$shot" ref.png || fail "$shot differs from corvanta-render's frame $frame"
    echo "$shot equals corvanta-render's frame $frame"
  done
  rm -f "$prefix"-*.png ref.png
}

shoot "Corvanta - world 4711" corvanta-4711 --seed 4711 -- --seed 4711
cp "$data/pcx/pattern.pcx" alps.pcx
shoot "Corvanta - alps.pcx" corvanta-alps-3 --seed 3 --map alps.pcx -- --seed 3 --map alps.pcx

[ $failures -eq 0 ] || exit 1
echo PASS
