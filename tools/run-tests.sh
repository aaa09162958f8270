#!/usr/bin/env bash
# Builds everything and runs every test: first the release build (unit tests,
# end-to-end runs under Xvfb, fuzz smoke), then the portable build's unit tests and the
# aarch64 compile of the core, then the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, where any report fails, and the worker pool's tests under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash tools/check-format.sh
python3 tools/check-ladder.py

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCORVANTA_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

# The portable build: the views' hot loops in the compiler's generic vectors only, with
# nothing x86-specific. Its unit tests (the end-to-end and window runs exercise nothing
# of it the release build's do not), a short run of its pilot benchmark beside the
# release build's, and the core sources compiled for aarch64.
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=Release -DCORVANTA_PORTABLE=ON -DCORVANTA_WERROR=ON \
      -DCORVANTA_FUZZ=OFF >/dev/null
cmake --build build-portable -j"$jobs"
(cd build-portable && ctest --output-on-failure -j"$jobs" -E '^(e2e\.|WindowHost\.)')
for b in build build-portable; do
  [ -x "$b/corvanta_bench" ] || continue
  echo "$b: $(./$b/corvanta_bench --benchmark_filter='BM_RenderPilotView/256/' \
              2>/dev/null | grep '^BM_')"
done
bash tools/check-aarch64.sh build

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_SANITIZE=ON -DCORVANTA_WERROR=ON \
        -DCORVANTA_FUZZ=OFF -DCORVANTA_BENCH=OFF >/dev/null
  cmake --build build-sanitize -j"$jobs"
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export CORVANTA_SANITIZED=1
  (cd build-sanitize && ctest --output-on-failure -j"$jobs")
fi

# The high-resolution view's worker pool under ThreadSanitizer: its restart loop and the
# pictures drawn on several threads. A portable build, as the x86 build's load-time
# choice between its AVX2 and default forms runs before ThreadSanitizer's runtime is up;
# tests listed when they run, as listing them at link time would run the binary.
if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANTA_PORTABLE=ON -DCORVANTA_WERROR=ON \
        -DCORVANTA_FUZZ=OFF -DCORVANTA_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=thread \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
        >/dev/null
  cmake --build build-tsan -j"$jobs" --target corvanta_tests
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./build-tsan/tests/corvanta_tests \
    --gtest_filter='Regression.PoolRestart*:HiresView.ThreadCounts*:HiresView.Passes*:Threads/HiresBaseCase.*InFlight*:Threads/HiresBaseCase.*FarOutside*'
fi
