#!/usr/bin/env bash
# Cross-builds the CPU pixel kernels and their tests for AArch64 (the phone's NEON, no SIMDe)
# and runs them under qemu-aarch64, so the vector code that ships is the code that is tested.
#   QV_AARCH64_BUILD_DIR  build folder (default: build-aarch64 at the top of the tree)
#   QV_NINJA_JOBS         build jobs (default: ninja's)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dir=${QV_AARCH64_BUILD_DIR:-$top/build-aarch64}
cross=$top/tests/cpukernels/cross
for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  command -v "$tool" >/dev/null || { echo "aarch64: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
cmake -S "$cross" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cross/aarch64-toolchain.cmake" >/dev/null
ninja -C "$dir" ${QV_NINJA_JOBS:+-j "$QV_NINJA_JOBS"} cpukernels_tests
(cd "$dir" && ctest --output-on-failure --timeout 600)
