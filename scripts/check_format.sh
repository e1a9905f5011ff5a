#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the style in .clang-format.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
mapfile -t files < <(git ls-files '*.cpp' '*.cc' '*.c' '*.h' '*.hpp')
if [ ${#files[@]} -eq 0 ]; then
  echo "format: no C++ files found" >&2
  exit 1
fi
clang-format-15 --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files checked"
