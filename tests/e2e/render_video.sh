#!/usr/bin/env bash
# corvanta-render --video: every frame piped to ffmpeg at 70086/1000 frames per
# second, scaled like --png; MP4, Matroska, WebM and standard output; no ffmpeg or
# a failing one refused or reported; the file is complete or absent.
set -u
build=$(cd "$1" && pwd)
tool="$build/corvanta-render"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || { echo "no ffmpeg"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
probe() { ffprobe -v error -select_streams v -count_frames \
  -show_entries "stream=$2" -of default=nw=1:nk=1 "$1" | tr '\n' ' ' | sed 's/ $//'; }
only() {
  local left keep=()
  for f in "$@"; do keep+=(-e "$f"); done
  left=$(ls -A | grep -v -x "${keep[@]}")
  [ -z "$left" ] || fail "$CASE: left $left"
}

flight="--seed 4711 --no-autopilot --press 30:left,left --press 60:m --press 90:p"
# shellcheck disable=SC2086
"$tool" $flight --frames 120 --video f.mp4 --png 'f%03d.png' --every 60 >/dev/null 2>err.txt ||
  fail "mp4: exit code $?, $(cat err.txt)"
[ "$(probe f.mp4 codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames)" = \
  "h264 960 720 yuv420p 35043/500 120" ] ||
  fail "mp4: $(probe f.mp4 codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames)"
# The video shows the frames: frame 60 against its PNG at the same scale.
"$tool" $flight --frames 60 --png f060_big.png --scale 3 >/dev/null 2>&1
psnr=$(ffmpeg -hide_banner -nostats -i f.mp4 -i f060_big.png \
  -lavfi "[0:v]select=eq(n\,59)[a];[a][1:v]psnr" -frames:v 1 -f null - 2>&1 |
  grep -o 'average:[0-9.inf]*' | cut -d: -f2)
echo "frame 60 of the video against its PNG: PSNR $psnr dB"
awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 > 30) }' || fail "the video's frame 60 is not the picture (PSNR $psnr)"

# Matroska at scale 1 (320 x 240), WebM (VP9), and Matroska on standard output.
# shellcheck disable=SC2086
"$tool" $flight --frames 120 --video f.mkv --scale 1 >/dev/null 2>err.txt || fail "mkv: $(cat err.txt)"
[ "$(probe f.mkv codec_name,width,height,nb_read_frames)" = "h264 320 240 120" ] ||
  fail "mkv: $(probe f.mkv codec_name,width,height,nb_read_frames)"
# shellcheck disable=SC2086
"$tool" $flight --frames 120 --video f.webm --scale 1 >/dev/null 2>err.txt || fail "webm: $(cat err.txt)"
[ "$(probe f.webm codec_name,nb_read_frames)" = "vp9 120" ] || fail "webm: $(probe f.webm codec_name,nb_read_frames)"
# shellcheck disable=SC2086
"$tool" $flight --frames 120 --video - --scale 1 >stdout.mkv 2>err.txt || fail "--video -: $(cat err.txt)"
grep -q "Landscape Genesis" err.txt || fail "--video -: the program's texts are not on stderr"
[ "$(probe stdout.mkv codec_name,nb_read_frames)" = "h264 120" ] || fail "--video -: $(probe stdout.mkv nb_read_frames)"

# A recorded flight made into a video afterwards, as the README shows.
# shellcheck disable=SC2086
"$tool" $flight --frames 120 --record f.flight >/dev/null
"$tool" --replay f.flight --video replay.mp4 >/dev/null 2>err.txt || fail "replay video: $(cat err.txt)"
[ "$(probe replay.mp4 nb_read_frames)" = 120 ] || fail "replay video: $(probe replay.mp4 nb_read_frames) frames"
rm -f ./*.mp4 ./*.mkv ./*.webm ./*.png f.flight err.txt

# Without ffmpeg: refused before any work (code 2).
CASE="no ffmpeg"
mkdir nobin
PATH=$work/nobin "$tool" --seed 1 --video v.mp4 --state s.json >out.txt 2>err.txt
code=$?
[ $code -eq 2 ] && grep -q "needs ffmpeg, and there is none on the PATH" err.txt || fail "$CASE: $code $(cat err.txt)"
grep -q "Landscape Genesis" out.txt && fail "$CASE: a world was made"
only out.txt err.txt nobin
# An ffmpeg that fails: code 3, no video, no temporary.
CASE="failing ffmpeg"
printf '#!/bin/sh\necho "encoder broke" >&2\nexit 1\n' >nobin/ffmpeg
chmod +x nobin/ffmpeg
PATH=$work/nobin:$PATH "$tool" --seed 1 --frames 200 --video v.mp4 --state s.json >/dev/null 2>err.txt
code=$?
[ $code -eq 3 ] && grep -q "ffmpeg" err.txt || fail "$CASE: $code $(cat err.txt)"
only out.txt err.txt nobin
rm -rf nobin
# Stopped half way: no video, no temporary, no ffmpeg left running.
CASE="signal"
"$tool" --seed 1 --frames 2000000000 --video v.mp4 >/dev/null 2>&1 &
pid=$!
encoder=""
for _ in $(seq 50); do encoder=$(pgrep -P $pid ffmpeg) && break; sleep 0.1; done
[ -n "$encoder" ] || fail "$CASE: no ffmpeg while the video is made"
sleep 0.5
# The file ffmpeg writes has no name until it is whole.
ls -A | grep -q -e '\.tmp$' -e 'v.mp4' && fail "$CASE: a file shows while the video is made"

kill -TERM $pid
wait $pid
[ $? -eq 143 ] || fail "$CASE: exit code"
running() { local state; state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null); [ -n "$state" ] && [ "$state" != Z ]; }
for _ in $(seq 50); do [ -n "$encoder" ] && running "$encoder" || break; sleep 0.1; done
[ -n "$encoder" ] && running "$encoder" && fail "$CASE: ffmpeg is still running"
only out.txt err.txt

[ $failures -eq 0 ] || exit 1
echo PASS
