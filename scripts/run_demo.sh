#!/usr/bin/env bash
# Sets the machine up, builds the libraries and runs the sample host against each HDR
# transform deliverable through its entry table.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" normal
source "$top/scripts/test_env.sh"
export LD_LIBRARY_PATH="$top/build/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# Device paths (program cache, tuning files, dumps) under a folder of the build tree.
export HOST_DEVICE_ROOT="${HOST_DEVICE_ROOT:-$top/build/device_root}"
mkdir -p "$HOST_DEVICE_ROOT"
for lib in QuorvelHDRTransformCamera QuorvelHDRTransformQuick QuorvelPortraitHDRTransform; do
  echo "== lib$lib.so"
  "$top/build/bin/sample_host" "$top/build/lib/lib$lib.so" "$@"
done
