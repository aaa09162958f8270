#!/usr/bin/env bash
# Compiles every source of the core library for aarch64 with warnings as errors, so that
# the portable code (the views' vector loops above all) is known to build for ARM.
# Usage: tools/check-aarch64.sh [BUILD_DIR]; the build directory, configured by CMake
# (default: build), lists the core library's sources in corvanta_core_sources.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
list="${1:-build}/corvanta_core_sources.txt"
compiler=aarch64-linux-gnu-g++
if ! command -v "$compiler" >/dev/null; then
  echo "check-aarch64: $compiler not found (Debian package g++-aarch64-linux-gnu)" >&2
  exit 2
fi
if [ ! -s "$list" ]; then
  echo "check-aarch64: no source list at $list (configure that build first)" >&2
  exit 2
fi
# Object code goes nowhere: a full compile, so that the warnings of optimisation and
# code generation are seen too.
xargs -P "$(nproc)" -I{} "$compiler" -std=c++20 -O2 -Wall -Wextra -Werror -Isrc -c {} -o /dev/null \
  < "$list"
echo "check-aarch64: $(wc -l < "$list") core sources compile for aarch64"
