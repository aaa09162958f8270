#!/usr/bin/env bash
# The golden table: for each flight of cases.txt, the SHA-256 of the displayed page (its
# palette indices), of the DAC and of the flight state at frames 1, 100 and 1000 (a
# replayed flight at its end), as corvanta-render makes them.
#   golden.sh BUILD                 checks table.txt against a fresh run
#   golden.sh BUILD --update        writes it anew (only for a change that is meant to
#                                   move pixels; say why in the commit)
#   golden.sh BUILD --expected-from OTHER_BUILD
#                                   checks, and on a failure makes the expected pictures
#                                   with OTHER_BUILD's corvanta-render (a build of the
#                                   last commit that passed)
# Every picture that matches the table is kept in BUILD/golden/good. On a failure, each
# row that moved gets, in BUILD/golden/failed, NAME-FRAMES-expected.png (kept from the
# last run that matched, or made by --expected-from), NAME-FRAMES-actual.png and
# NAME-FRAMES-diff.png (ImageMagick's compare: the differing pixels in red), and the
# paths are printed with the flight states' difference.
# CORVANTA_GOLDEN_CASES and CORVANTA_GOLDEN_OUT name another case list and output folder.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/../data" && pwd)
tool="$build/corvanta-render"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
mode=check expected_tool=
case "${2:-}" in
  '') ;;
  --update) mode=update ;;
  --expected-from)
    expected_tool="$(cd "${3:?--expected-from needs a build directory}" && pwd)/corvanta-render"
    [ -x "$expected_tool" ] || { echo "no $expected_tool" >&2; exit 2; }
    ;;
  *) echo "golden.sh: unknown option $2 (--update, --expected-from BUILD)" >&2; exit 2 ;;
esac
cases=${CORVANTA_GOLDEN_CASES:-$here/cases.txt}
out=${CORVANTA_GOLDEN_OUT:-$build/golden}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run TOOL DIR FRAMES OPTIONS...: one flight into DIR/p.raw, d.bin, s.json and p.png.
run() {
  local tool=$1 dir=$2 frames=$3
  shift 3
  local length=(--frames "$frames")
  [ "$frames" = end ] && length=()
  mkdir -p "$dir"
  (cd "$data" && "$tool" "$@" "${length[@]}" --raw "$dir/p.raw" --dac "$dir/d.bin" \
    --state "$dir/s.json" --png "$dir/p.png" >/dev/null 2>"$dir/err")
}

# The table's rows, one per flight and length: NAME FRAMES PICTURE DAC STATE; each run's
# files are left in $work/NAME-FRAMES.
table() {
  while read -r name options; do
    case "$name" in '' | '#'*) continue ;; esac
    lengths="1 100 1000"
    case " $options " in *" --replay "*) lengths=end ;; esac
    for frames in $lengths; do
      local dir="$work/$name-$frames"
      # The options are split on blanks on purpose: they hold no quoted values.
      # shellcheck disable=SC2086
      run "$tool" "$dir" "$frames" $options ||
        { echo "corvanta-render failed for $name at $frames: $(cat "$dir/err")" >&2; exit 1; }
      printf '%s %s %s %s %s\n' "$name" "$frames" \
        "$(sha256sum <"$dir/p.raw" | cut -c1-64)" "$(sha256sum <"$dir/d.bin" | cut -c1-64)" \
        "$(sha256sum <"$dir/s.json" | cut -c1-64)"
    done
  done <"$cases"
}

if [ "$mode" = update ]; then
  { echo "# name frames picture-sha256 dac-sha256 state-sha256 (made by golden.sh --update)"
    table; } >"$here/table.txt"
  echo "golden table written: $(grep -vc '^#' "$here/table.txt") rows"
  exit 0
fi

table >"$work/now.txt"
grep -v '^#' "$here/table.txt" >"$work/want.txt"
declare -A want
while read -r name frames hashes; do want["$name $frames"]=$hashes; done <"$work/want.txt"

rm -rf "$out/failed"
mkdir -p "$out/good"
moved=0
while read -r name frames hashes; do
  key="$name-$frames" dir="$work/$name-$frames"
  expected=${want["$name $frames"]:-}
  if [ "$hashes" = "$expected" ]; then
    cp "$dir/p.png" "$out/good/$key.png"
    cp "$dir/s.json" "$out/good/$key.json"
    echo "$hashes" >"$out/good/$key.sha"
    continue
  fi
  moved=$((moved + 1))
  [ -n "$expected" ] || continue # a new row: the table's difference below names it
  failed="$out/failed"
  mkdir -p "$failed"
  cp "$dir/p.png" "$failed/$key-actual.png"
  cp "$dir/s.json" "$failed/$key-actual.json"
  from=
  if [ -f "$out/good/$key.sha" ] && [ "$(cat "$out/good/$key.sha")" = "$expected" ]; then
    from="kept from the last run that matched the table"
    cp "$out/good/$key.png" "$failed/$key-expected.png"
    cp "$out/good/$key.json" "$failed/$key-expected.json"
  elif [ -n "$expected_tool" ]; then
    options=$(awk -v n="$name" '$1 == n { $1 = ""; print; exit }' "$cases")
    # shellcheck disable=SC2086
    if run "$expected_tool" "$work/expected-$key" "$frames" $options &&
      [ "$(sha256sum <"$work/expected-$key/p.raw" | cut -c1-64) $(sha256sum <"$work/expected-$key/d.bin" | cut -c1-64) $(sha256sum <"$work/expected-$key/s.json" | cut -c1-64)" = "$expected" ]; then
      from="made by $expected_tool"
      cp "$work/expected-$key/p.png" "$failed/$key-expected.png"
      cp "$work/expected-$key/s.json" "$failed/$key-expected.json"
    else
      echo "$key: $expected_tool does not make the table's row either"
    fi
  fi
  echo "MOVED $name at frame $frames"
  echo "  actual:   $failed/$key-actual.png"
  if [ -z "$from" ]; then
    echo "  expected: none kept (no run of this build matched the table since it was made);"
    echo "            rerun with --expected-from BUILD_OF_THE_LAST_GOOD_COMMIT"
    continue
  fi
  echo "  expected: $failed/$key-expected.png ($from)"
  if command -v compare >/dev/null; then
    # compare prints the count of differing pixels and ends with 1 when there are any.
    pixels=$(compare -metric AE "$failed/$key-expected.png" "$failed/$key-actual.png" \
      "$failed/$key-diff.png" 2>&1 >/dev/null || true)
    if [ -f "$failed/$key-diff.png" ]; then
      echo "  diff:     $failed/$key-diff.png ($pixels pixels differ)"
    else
      echo "  diff:     none made ($pixels)"
    fi
  else
    echo "  diff:     none made (ImageMagick's compare is not installed)"
  fi
  diff "$failed/$key-expected.json" "$failed/$key-actual.json" >"$failed/$key-state.diff" &&
    echo "  state:    the same" || echo "  state:    differs, see $failed/$key-state.diff"
done <"$work/now.txt"

if ! diff "$work/want.txt" "$work/now.txt" >"$work/table.diff" || [ "$moved" -gt 0 ]; then
  cat "$work/table.diff"
  echo "FAIL: the golden table moved (lines above: < expected, > now)"
  exit 1
fi
echo "golden table: $(wc -l <"$work/now.txt") rows unchanged"
