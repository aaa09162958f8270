#!/usr/bin/env bash
# golden.sh on a failure: a flight whose pictures moved gets its expected, actual and
# difference pictures and its states' difference, from the last run that matched the
# table or from another build; the rows that did not move get none.
set -u
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$build/corvanta-render" ] || { echo "no $build/corvanta-render"; exit 77; }
command -v compare >/dev/null || { echo "no ImageMagick"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The first flight drawn deeper: its pictures move, the others stay.
sed 's/^seed1-field128 --seed 1$/seed1-field128 --seed 1 --field 192/' "$here/cases.txt" >"$work/moved.txt"
cmp -s "$here/cases.txt" "$work/moved.txt" && fail "the case to move is not in cases.txt"

CORVANTA_GOLDEN_OUT="$work/out" bash "$here/golden.sh" "$build" >"$work/good.txt" 2>&1 ||
  fail "the table does not pass as it is: $(tail -n3 "$work/good.txt")"
CORVANTA_GOLDEN_OUT="$work/out" CORVANTA_GOLDEN_CASES="$work/moved.txt" \
  bash "$here/golden.sh" "$build" >"$work/kept.txt" 2>&1 && fail "a moved picture passed"
failed="$work/out/failed"
for f in seed1-field128-100-actual.png seed1-field128-100-expected.png seed1-field128-100-diff.png; do
  [ -s "$failed/$f" ] || fail "no $f"
  grep -qF "$failed/$f" "$work/kept.txt" || fail "$f is not named in the report"
done
cmp -s "$failed/seed1-field128-100-expected.png" "$work/out/good/seed1-field128-100.png" ||
  fail "the expected picture is not the one kept from the run that matched"
grep -Eq "seed1-field128-100-diff.png \([1-9][0-9]* pixels differ\)" "$work/kept.txt" ||
  fail "the count of differing pixels is missing: $(grep diff: "$work/kept.txt" | head -n1)"
grep -q "seed1-field128-100-state.diff" "$work/kept.txt" || fail "the states' difference is not named"
for f in "$failed"/*; do
  case ${f##*/} in seed1-field128-*) ;; *) fail "a row that did not move got ${f##*/}" ;; esac
done

# Nothing kept: the expected pictures come from another build, here one that still
# draws the flight as the table has it (it leaves the new depth out).
mkdir "$work/old"
cat >"$work/old/corvanta-render" <<TOOL
#!/usr/bin/env bash
args=()
while [ \$# -gt 0 ]; do
  if [ "\$1" = --field ] && [ "\$2" = 192 ]; then shift 2; continue; fi
  args+=("\$1"); shift
done
exec "$build/corvanta-render" "\${args[@]}"
TOOL
chmod +x "$work/old/corvanta-render"
CORVANTA_GOLDEN_OUT="$work/fresh" CORVANTA_GOLDEN_CASES="$work/moved.txt" \
  bash "$here/golden.sh" "$build" --expected-from "$work/old" >"$work/other.txt" 2>&1 &&
  fail "a moved picture passed with --expected-from"
grep -q "seed1-field128-100-expected.png (made by $work/old/corvanta-render)" "$work/other.txt" ||
  fail "--expected-from made no expected picture: $(grep expected: "$work/other.txt" | head -n1)"
cmp -s "$work/fresh/failed/seed1-field128-100-expected.png" "$failed/seed1-field128-100-expected.png" ||
  fail "the other build's expected picture is not the kept one"

[ "$failures" -eq 0 ] || { cat "$work/kept.txt"; exit 1; }
echo "golden report: expected, actual and difference pictures for the moved rows only"
