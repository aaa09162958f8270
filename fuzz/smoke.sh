#!/usr/bin/env bash
# Runs a fuzz target over the kept regression inputs, then fuzzes for a while
# starting from a copy of the seed corpus (the corpus in the tree stays as it is).
# An input that fails is left in the working directory as TARGETNAME-crash-*.
# Usage: smoke.sh TARGET CORPUS_DIR REGRESSIONS_DIR SECONDS
set -euo pipefail
target=$1 corpus=$2 regressions=$3 seconds=$4
[ -x "$target" ] || { echo "fuzz target $target not built"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work

shopt -s nullglob
kept=()
for f in "$regressions"/*; do
  case "$f" in *.md) ;; *) kept+=("$f") ;; esac
done
if [ ${#kept[@]} -gt 0 ]; then
  echo "replaying ${#kept[@]} regression input(s)"
  "$target" -runs=1 "${kept[@]}"
fi

mkdir "$work/corpus"
cp "$corpus"/* "$work/corpus/"
"$target" -max_total_time="$seconds" -max_len=20000 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$PWD/$(basename "$target")-" "$work/corpus"
