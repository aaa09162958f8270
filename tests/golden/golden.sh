#!/usr/bin/env bash
# The golden table: for each flight of cases.txt, the SHA-256 of the displayed page (its
# 64,000 palette indices), of the DAC and of the flight state at frames 1, 100 and 1000,
# as corvanta-render makes them. `golden.sh BUILD` checks table.txt against a fresh run;
# `golden.sh BUILD --update` writes it anew (do that only for a change that is meant to
# move pixels, and say why in the commit).
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
data=$(cd "$here/../data" && pwd)
tool="$build/corvanta-render"
[ -x "$tool" ] || { echo "no $tool"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

table() {
  while read -r name options; do
    case "$name" in '' | '#'*) continue ;; esac
    for frames in 1 100 1000; do
      # The options are split on blanks on purpose: they hold no quoted values.
      # shellcheck disable=SC2086
      (cd "$data" && "$tool" $options --frames "$frames" --raw "$work/p.raw" --dac "$work/d.bin" \
        --state "$work/s.json" >/dev/null 2>"$work/err") ||
        { echo "corvanta-render failed for $name at $frames: $(cat "$work/err")" >&2; exit 1; }
      printf '%s %s %s %s %s\n' "$name" "$frames" \
        "$(sha256sum <"$work/p.raw" | cut -c1-64)" "$(sha256sum <"$work/d.bin" | cut -c1-64)" \
        "$(sha256sum <"$work/s.json" | cut -c1-64)"
    done
  done <"$here/cases.txt"
}

if [ "${2:-}" = --update ]; then
  { echo "# name frames picture-sha256 dac-sha256 state-sha256 (made by golden.sh --update)"
    table; } >"$here/table.txt"
  echo "golden table written: $(grep -vc '^#' "$here/table.txt") rows"
  exit 0
fi
table >"$work/now.txt"
if ! diff <(grep -v '^#' "$here/table.txt") "$work/now.txt"; then
  echo "FAIL: the golden table moved (lines above: < expected, > now)"
  exit 1
fi
echo "golden table: $(wc -l <"$work/now.txt") rows unchanged"
