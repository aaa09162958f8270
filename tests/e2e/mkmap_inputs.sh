#!/usr/bin/env bash
# corvanta-mkmap on what a map maker may hand it: images of every kind it reads
# (made here by ImageMagick), and inputs that give no heights, each of which
# ends with code 2, a message naming the problem and no output at all.
set -u
build=$1
tool="$build/corvanta-mkmap"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
command -v convert >/dev/null || { echo "no ImageMagick"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every kind it reads, from one picture: the same grey levels give the same map.
convert -seed 7 -size 300x200 plasma:fractal -colorspace gray -depth 8 hills.png
convert hills.png hills.pgm
"$tool" hills.pgm ref.pcx >out.txt 2>err.txt || fail "hills.pgm: $(cat err.txt)"
for made in "hills.png" "-depth 16 hills16.png" "hills.tif" "-depth 16 hills16.pgm" \
  "hills24.pcx" "-type palette palette.pcx" "-quality 100 hills.jpg"; do
  # shellcheck disable=SC2086
  set -- $made
  file=${!#}
  [ -f "$file" ] || convert hills.png "${@:1:$#-1}" "$file"
  "$tool" "$file" "$file.map.pcx" >out.txt 2>err.txt || { fail "$file: $(cat err.txt)"; continue; }
  case $file in
  *.jpg | palette.pcx) ;; # lossy, or fewer colours (ImageMagick's choice): only that it reads
  *) cmp -s ref.pcx "$file.map.pcx" || fail "$file gives another map than hills.pgm" ;;
  esac
done

# Inputs that give no heights.
printf 'just text\n' >notes.txt
: >empty.png
mkdir folder.png
mkfifo pipe.png
printf 'P5\n0 0\n255\n' >zero.pgm
printf 'P5\n100000 100000\n255\n\0\0\0\0' >huge.pgm
python3 - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
ihdr = struct.pack(">IIBBBBB", 60000, 60000, 8, 0, 0, 0, 0)
open("huge.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
                              chunk(b"IDAT", zlib.compress(b"\0" * 1000)) + chunk(b"IEND", b""))
PY
head -c 2000 hills.png >cut.png
head -c 3000 hills.tif >cut.tif
while IFS='|' read -r input message; do
  [ -z "$input" ] && continue
  timeout 20 "$tool" "$input" out.pcx >out.txt 2>err.txt
  code=$?
  [ $code -eq 2 ] || fail "$input: exit code $code, expected 2 ($(cat err.txt))"
  grep -q "^corvanta-mkmap: .*$message" err.txt || fail "$input: stderr $(cat err.txt)"
  [ "$(wc -l <err.txt)" -eq 1 ] || fail "$input: more than one line: $(cat err.txt)"
  [ -e out.pcx ] && fail "$input: an output was written"
done <<'EOF'
no-such.png|cannot open 'no-such.png': No such file
notes.txt|'notes.txt' is not an image that corvanta-mkmap reads
empty.png|'empty.png' is empty
folder.png|'folder.png' is a directory
pipe.png|'pipe.png' is not a file
/dev/zero|'/dev/zero' is not a file
zero.pgm|zero.pgm
huge.pgm|huge.pgm
huge.png|'huge.png' is 60000 x 60000, larger than corvanta-mkmap takes
cut.png|cannot read 'cut.png' as PNG
cut.tif|cannot read 'cut.tif' as TIFF
EOF

# Bad options: code 2 and the option named.
while IFS='|' read -r args message; do
  [ -z "$args" ] && continue
  # shellcheck disable=SC2086
  "$tool" $args >out.txt 2>err.txt
  code=$?
  [ $code -eq 2 ] || fail "'$args': exit code $code, expected 2"
  grep -q "^corvanta-mkmap: .*$message" err.txt || fail "'$args': stderr $(cat err.txt)"
  [ -e out.pcx ] && fail "'$args': an output was written"
done <<'EOF'
|no INPUT
hills.png|no OUTPUT
hills.png out.pcx third|a third
hills.png out.pcx --water 100|--water: '100'
hills.png out.pcx --water 0|--water: '0'
hills.png out.pcx --water ten|--water: 'ten'
hills.png out.pcx --water|--water needs a value
hills.png out.pcx --crop=yes|--crop takes no value
hills.png out.pcx --crop --crop|--crop is given more than once
hills.png out.pcx --bogus|unknown option '--bogus'
EOF

# Outputs that cannot be written: code 3, nothing left behind.
"$tool" hills.png no-dir/out.pcx >out.txt 2>err.txt
[ $? -eq 3 ] || fail "missing directory: not code 3"
grep -q "no directory 'no-dir'" err.txt || fail "missing directory: $(cat err.txt)"
"$tool" hills.png folder.png >out.txt 2>err.txt
[ $? -eq 3 ] || fail "directory as output: not code 3"

# Options before the names, --help, and a map made in place of its own source.
"$tool" --help >help.txt || fail "--help exit code"
grep -q "^Usage: corvanta-mkmap INPUT OUTPUT.pcx" help.txt || fail "--help text"
grep -q "Exit codes: 0 made" help.txt || fail "--help has no exit codes"
cp hills24.pcx MAP.PCX
"$tool" --palette=4 -- MAP.PCX MAP.PCX >out.txt 2>err.txt || fail "in place: $(cat err.txt)"
cmp -s MAP.PCX ref.pcx || fail "in place: another map than from hills.pgm"
grep -q "MAP.PCX: lake level [0-9]*, lakes on [0-9.]* % of the cells, palette 4" out.txt ||
  fail "summary: $(cat out.txt)"
ls -A | grep -q '\.tmp$' && fail "temporaries left: $(ls -A | grep '\.tmp$')"

[ $failures -eq 0 ] || exit 1
echo PASS
