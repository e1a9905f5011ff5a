#!/usr/bin/env bash
# Sets the machine up, builds the libraries and the sample host, and runs the sample host
# through each HDR transform deliverable's entry table on the built-in synthetic HLG scene:
# one request of every kind, its status, time and megapixels per second, and the outputs as
# PNG files under build/demo_out/<library>/. Options are passed on to the sample host, e.g.
#   bash scripts/run_demo.sh --scene 4000x3000 --repeat 3
#   bash scripts/run_demo.sh --p010 picture.p010 --size 4000x3000 [--stride 4032]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh" normal
source "$top/scripts/test_env.sh"
export LD_LIBRARY_PATH="$top/build/lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# Device paths (program cache, AITM curve files, dumps) under a folder of the build tree.
export HOST_DEVICE_ROOT="${HOST_DEVICE_ROOT:-$top/build/device_root}"
mkdir -p "$HOST_DEVICE_ROOT/data/data/com.tavon.camera"
# PoCL keeps its compiled kernels here, so later runs skip the first compile.
export POCL_CACHE_DIR="${POCL_CACHE_DIR:-$top/build/pocl_cache}"
libs=()
for lib in QuorvelHDRTransformCamera QuorvelHDRTransformQuick QuorvelPortraitHDRTransform; do
  libs+=("$top/build/lib/lib$lib.so")
done
"$top/build/bin/sample_host" --out "$top/build/demo_out" "$@" "${libs[@]}"
