#!/usr/bin/env bash
# Installs what the browser edition's build and tests need on Debian 12 (as root, or
# through sudo): Emscripten and Chromium from Debian, node and npm where none is
# installed yet, the page tests' playwright-core (tests/web/package-lock.json) and the
# page's own hash library (web/package-lock.json) from npm.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packages=(emscripten chromium)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The page's library, minified into the site by the build (terser, pinned beside it).
cd "$root/web"
if ! node -e 'const lock = require("./package-lock.json").packages;
              const same = (name) => require(`./node_modules/${name}/package.json`).version ===
                                     lock[`node_modules/${name}`].version;
              process.exit(same("@noble/hashes") && same("terser") ? 0 : 1)' \
     2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
fi
# playwright-core drives the system's Chromium: it downloads no browser of its own.
cd "$root/tests/web"
if ! node -e 'const want = require("./package-lock.json").packages["node_modules/playwright-core"].version;
              process.exit(require("./node_modules/playwright-core/package.json").version === want ? 0 : 1)' \
     2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
fi
