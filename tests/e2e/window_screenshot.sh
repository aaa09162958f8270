#!/usr/bin/env bash
# F12 and Print Screen write the frame of the pass that read the key as the PNG that
# corvanta-render makes of that frame (--scale 4, 1280 x 960), named by world and frame;
# the window's title names the world. With the autopilot and no other key, a flight
# is the same in both programs. With --resolution, F12 writes the W x H picture shown.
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

# F12 writes the W x H picture on the screen, as corvanta-render makes that frame.
"$build/corvanta" --no-config --seed 4711 --resolution 640x400 --detail 2 >out.txt 2>err.txt </dev/null &
pid=$!
wid=$(find_window)
# A key sent before the window has the keyboard focus is lost: wait for it (and for
# the flight to be under way).
for _ in $(seq 50); do [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ] && break; sleep 0.1; done
sleep 1
xdotool key --window "$wid" F12
sleep 0.5
xdotool key --window "$wid" Escape
xdotool keyup Escape # a press whose window went before its release stays down (and repeats)
wait_for_exit $pid || { fail "F12: still running"; kill $pid; }
shots=(corvanta-4711-*.png)
if [ -f "${shots[0]}" ]; then
  frame=${shots[0]#corvanta-4711-}
  frame=${frame%.png}
  "$(dirname "$build/corvanta")/corvanta-render" --seed 4711 --frames "$frame" --resolution 640x400 \
    --detail 2 --png ref.png >/dev/null 2>&1 || fail "corvanta-render failed for frame $frame"
  cmp -s "${shots[0]}" ref.png || fail "F12 at 640x400: ${shots[0]} differs from corvanta-render's frame $frame"
  echo "F12 at 640x400: ${shots[0]} equals corvanta-render's frame $frame"
else
  fail "F12 at 640x400 wrote no screenshot: $(cat err.txt) $(tail -n 3 out.txt)"
fi

[ $failures -eq 0 ] || exit 1
echo PASS
