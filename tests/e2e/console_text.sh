#!/usr/bin/env bash
# The console as a pipe or a file receives it (corvanta-render's standard output follows
# the same rule as corvanta's): UTF-8 text, each progress line once in its final form,
# the title and the rule on lines of their own; CORVANTA_CONSOLE=cp437 gives the
# program's exact code page 437 bytes.
set -u
build=$1
tool="$build/corvanta-render"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$tool" --seed 3 --frames 2 >text.txt 2>err.txt || fail "run: exit code $?"
iconv -f UTF-8 -t UTF-8 text.txt >/dev/null 2>&1 || fail "the text is not valid UTF-8"
grep -q $'\b' text.txt && fail "the text holds backspaces"
rule=$(printf '\xe2\x94\x80%.0s' $(seq 80))
sed -n 2p text.txt | grep -q '^Corvanta ' || fail "line 2 is not the title: $(sed -n 2p text.txt)"
[ "$(sed -n 3p text.txt)" = "$rule" ] || fail "line 3 is not the rule: $(sed -n 3p text.txt)"
for line in "  Altitude map:   done" "  Erosion     :   done" "  Lakes       :   done" \
            "  Shading map :   done"; do
  [ "$(grep -cx -- "$line" text.txt)" = 1 ] || fail "no single line '$line'"
done
grep -q "^ ≡   Corvanta, an atempt" text.txt || fail "no report line with its triple bars"
grep -q "sec [0-9][0-9]°$" text.txt || fail "no degree sign after the play time"

CORVANTA_CONSOLE=cp437 "$tool" --seed 3 --frames 2 >bytes.txt 2>/dev/null || fail "cp437 run"
# A line end, the 80-column title, then the rule of 80 bytes C4h.
[ "$(head -c 161 bytes.txt | tail -c 80 | od -An -tx1 -v | tr -d ' \n')" = "$(printf 'c4%.0s' $(seq 80))" ] ||
  fail "cp437: no rule of 80 C4 bytes right after the title"
grep -q $'\b\b\b\b\b' bytes.txt || fail "cp437: the progress counters' backspaces are gone"
[ "$(grep -c $'\xf0' bytes.txt)" = 1 ] || fail "cp437: no F0 bytes in the report"

[ $failures -eq 0 ] || exit 1
echo PASS
