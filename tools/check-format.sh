#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what clang-format-14 makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -d '' files < <(find src tools tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0)
"$format" --dry-run --Werror "${files[@]}"
