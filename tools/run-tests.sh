#!/usr/bin/env bash
# Builds everything and runs every test: first the release build (unit tests,
# end-to-end runs under Xvfb, fuzz smoke), then the whole suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash tools/check-format.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVANTA_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_SANITIZE=ON -DCORVANTA_WERROR=ON \
        -DCORVANTA_FUZZ=OFF -DCORVANTA_BENCH=OFF >/dev/null
  cmake --build build-sanitize -j"$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export CORVANTA_SANITIZED=1
  (cd build-sanitize && ctest --output-on-failure -j"$jobs")
fi
