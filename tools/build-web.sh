#!/usr/bin/env bash
# Builds the browser edition with Debian's Emscripten: a static site in DIR/dist
# (index.html, the page's script and style, corvanta.js and corvanta.wasm), which any
# static server serves, and the pilot view benchmark DIR/bench/pilot_bench.js for node.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'TEXT'
Usage: bash tools/build-web.sh [--werror] [DIR]
Builds the browser edition into DIR (default: build-web in the repository):
  DIR/dist/                 the site: serve it with  python3 -m http.server -d DIR/dist
  DIR/bench/pilot_bench.js  node --no-experimental-fetch DIR/bench/pilot_bench.js
  --werror                  compiler warnings are errors (as in the test command)
TEXT
}

werror=OFF
dir=
for arg in "$@"; do
  case $arg in
    --werror) werror=ON ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "build-web: unknown option $arg" >&2; usage >&2; exit 2 ;;
    *) [ -z "$dir" ] || { echo "build-web: one directory only" >&2; exit 2; }; dir=$arg ;;
  esac
done
dir=${dir:-$root/build-web}

if ! command -v emcmake >/dev/null || ! command -v em++ >/dev/null; then
  echo "build-web: Emscripten is not installed (bash tools/setup-web.sh installs it)" >&2
  exit 1
fi
# Debian's Emscripten works offline once its JavaScript optimiser finds acorn among the
# system's node modules.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# dist/ holds exactly what this build makes.
mkdir -p "$dir"
rm -rf "$dir/dist"
log=$dir/configure.log
emcmake cmake -S "$root/web" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCORVANTA_WERROR="$werror" \
  >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
cmake --build "$dir" -j"${JOBS:-$(nproc)}"
bytes=$(find "$dir/dist" -type f -exec cat {} + | wc -c)
echo "build-web: $dir/dist, $bytes bytes; serve it with: python3 -m http.server -d $dir/dist"
