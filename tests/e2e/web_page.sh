#!/usr/bin/env bash
# The browser edition: builds it with tools/build-web.sh, runs the page's own logic under
# node and the page in Debian's Chromium through playwright-core (against
# corvanta-render's outputs), and prints the WebAssembly pilot benchmark's figure.
# Skipped (77) only where Emscripten, Chromium or playwright-core is missing, which CI
# (CI=true) counts as a failure: tools/setup-web.sh installs them.
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)

missing() {
  if [ "${CI:-}" = true ]; then
    echo "FAIL: $1; CI runs the browser tests (bash tools/setup-web.sh installs what they need)"
    exit 1
  fi
  echo "skipped: $1 (bash tools/setup-web.sh installs it)"
  exit 77
}
if [ "${CORVANTA_SANITIZED:-0}" = 1 ]; then
  echo "skipped: the browser edition is WebAssembly; the sanitizers have nothing to check in it"
  exit 77
fi
[ -x "$build/corvanta-render" ] || { echo "FAIL: no $build/corvanta-render to compare with"; exit 1; }
command -v em++ >/dev/null || missing "Emscripten is not installed"
chromium=${CHROMIUM:-$(command -v chromium || true)}
[ -n "$chromium" ] || missing "Chromium is not installed"
[ -f "$root/tests/web/node_modules/playwright-core/package.json" ] ||
  missing "playwright-core is not installed in tests/web"

web=$build/web
bash "$root/tools/build-web.sh" --werror "$web" >"$web.log" 2>&1 || { cat "$web.log"; exit 1; }
tail -n1 "$web.log"
export CORVANTA_WEB_DIST=$web/dist CORVANTA_BUILD=$build CORVANTA_WEB_ARTIFACTS=$web/artifacts
export CHROMIUM=$chromium
cd "$root/tests/web"
node --test --test-concurrency=1 unit.test.js page.test.js app.test.js || exit 1
echo "screenshots: $CORVANTA_WEB_ARTIFACTS"
node --no-experimental-fetch "$web/bench/pilot_bench.js"
