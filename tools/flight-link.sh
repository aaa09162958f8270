#!/usr/bin/env bash
# Prints a link that replays a flight file in the browser edition: BASE_URL (default
# ./, the page beside the link) and #flight=N.CHECK.DATA, DATA the file compressed as
# raw deflate in base64url, N its length and CHECK the first 8 hex digits of its SHA-256.
set -euo pipefail
usage() { echo "usage: tools/flight-link.sh FILE [BASE_URL]"; }
case ${1:-} in -h | --help) usage; exit 0 ;; esac
[ $# -ge 1 ] && [ $# -le 2 ] || { usage >&2; exit 2; }
file=$1
base=${2:-./}
[ -f "$file" ] && [ -r "$file" ] || { echo "flight-link: cannot read '$file'" >&2; exit 2; }
head -c 16 "$file" | grep -q '^corvanta-flight ' ||
  { echo "flight-link: '$file' is not a flight file" >&2; exit 2; }
# gzip -n writes a 10-byte header and an 8-byte trailer around the raw deflate data.
data=$(gzip -9nc <"$file" | tail -c +11 | head -c -8 | base64 -w0 | tr '+/' '-_' | tr -d =)
check=$(printf '%s' "$data" | sha256sum | head -c 8)
printf '%s#flight=%s.%s.%s\n' "${base%%#*}" "${#data}" "$check" "$data"
